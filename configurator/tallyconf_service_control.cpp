// The dialog's part in service control: registration when the window is created, the lamp and
// the Start and Stop buttons.
#include "configurator/tallyconf_dlg.h"

#include "configurator/service_unit_file.h"
#include "platform/utf8.h"

namespace kelm {

namespace {

using platform::ServiceManager;

// A directory in a notice: its first characters, enough to tell which it is, few enough for the
// notice's three lines.
constexpr std::size_t kQuotedDirectory = 60;

const char* accessNotice(ServiceManager::Access access)
{
    switch (access) {
    case ServiceManager::Access::NotRoot:
        return "Start and Stop need root rights and do nothing here: start tallyconf from its menu "
               "entry, or with sudo from a terminal, to control the service.";
    case ServiceManager::Access::NoServiceManager:
        return "systemd does not run on this machine: Start and Stop cannot control the service.";
    case ServiceManager::Access::Granted:
        break;
    }
    return "";
}

std::string unreadableState(const std::string& why)
{
    return "The state of the service could not be read from systemd (" + why + ")";
}

} // namespace

int CtallyconfDlg::OnCreate()
{
    if (services_.access() != ServiceManager::Access::Granted)
        return 0;
    const std::string unit(kServiceUnit);
    const auto registered = services_.registered(unit);
    if (!registered || *registered)
        return 0; // a registered service is never changed; an unknown one neither
    const auto unitFile = serviceUnitFile(record_.programDirectory());
    if (!unitFile) {
        const std::string directory = platform::printableText(record_.programDirectory(), kQuotedDirectory);
        registrationFailure_ = "The service cannot be registered from " + directory +
                               ": systemd refuses a program path with a quote, a backslash, a control "
                               "character or no UTF-8. Start and Stop do nothing.";
        return 0;
    }
    std::string why;
    if (!services_.create(unit, *unitFile, &why)) {
        registrationFailure_ =
            "The service could not be registered with systemd (" + why + "): Start and Stop do nothing.";
        return 0;
    }
    if (!services_.setDescription(unit, kServiceDescription))
        record_.log.WriteLog(kLevelError, kCategoryDebug, "DEBUG CtallyconfDlg::OnCreate ChangeServiceConfig2 failed.");
    return 0;
}

bool CtallyconfDlg::serviceOpens() const
{
    if (services_.access() != ServiceManager::Access::Granted)
        return false;
    const auto registered = services_.registered(std::string(kServiceUnit));
    return registered && *registered;
}

void CtallyconfDlg::showUnknownServiceState(std::string notice)
{
    // Both buttons stay usable, as they are when the window opens.
    view_.setLamp(Lamp::Unknown);
    serviceNotice_ = std::move(notice);
    showNotice();
}

void CtallyconfDlg::showServiceState()
{
    const auto access = services_.access();
    if (access != ServiceManager::Access::Granted) {
        showUnknownServiceState(accessNotice(access));
        return;
    }
    const std::string unit(kServiceUnit);
    std::string why;
    const auto registered = services_.registered(unit, &why);
    if (!registered) {
        // Not "not registered": systemctl did not say.
        showUnknownServiceState(unreadableState(why) + ": Start and Stop do nothing.");
        return;
    }
    if (!*registered) {
        showUnknownServiceState(registrationFailure_.empty()
                                    ? "The service is not registered with systemd: Start and Stop do nothing."
                                    : registrationFailure_);
        return;
    }
    switch (services_.state(unit, &why)) {
    case ServiceManager::State::Running:
        view_.setLamp(Lamp::Running);
        view_.enableControl(ControlId::Start, false);
        view_.enableControl(ControlId::Stop, true);
        break;
    case ServiceManager::State::NotRunning:
        view_.setLamp(Lamp::NotRunning);
        view_.enableControl(ControlId::Start, true);
        view_.enableControl(ControlId::Stop, false);
        break;
    case ServiceManager::State::Unknown:
        showUnknownServiceState(unreadableState(why) + ".");
        break;
    }
}

void CtallyconfDlg::OnBnClickedStart()
{
    if (!savedConfiguration()) {
        tell("You must save the configuration file before starting KELM service.");
        return;
    }
    if (!serviceOpens())
        return;
    // Not waited for: the lamp shows the request.
    services_.start(std::string(kServiceUnit));
    view_.setLamp(Lamp::Running);
    view_.enableControl(ControlId::Start, false);
    view_.enableControl(ControlId::Stop, true);
}

void CtallyconfDlg::OnBnClickedStop()
{
    if (!serviceOpens())
        return;
    const std::string unit(kServiceUnit);
    if (services_.state(unit) != ServiceManager::State::Running)
        return;
    services_.stop(unit);
    view_.setLamp(Lamp::NotRunning);
    view_.enableControl(ControlId::Start, true);
    view_.enableControl(ControlId::Stop, false);
}

} // namespace kelm
