/*
 * Drives the metering service's systemd unit through a platform::ServiceManager. registerService
 * creates the unit from the program directory when systemd reports it unknown. state folds access,
 * registration and run state into a Running, NotRunning or Unknown word, with a reason and a
 * notice sentence. start and stop act only after opens confirms granted access and registration.
 * Every call asks systemd afresh; the object holds only the manager, the program directory and the
 * log.
 */
#include "configurator/service_control.h"

#include "configurator/service_unit_file.h"
#include "platform/utf8.h"
#include "shared/service_program.h"

namespace kelm {

namespace {

using platform::ServiceManager;

// A directory in a notice: its first characters, enough to tell which it is, few enough for the
// notice's three lines.
constexpr std::size_t kQuotedDirectory = 60;
// Why a directory is not root's alone: its first characters, for the same three lines.
constexpr std::size_t kQuotedProblem = 80;

std::string unreadableState(const std::string& why)
{
    return "The state of the service could not be read from systemd (" + why + ")";
}

// Each Unknown carries a short reason for tallyctl and a full notice sentence for the dialog.
ServiceControl::State unknown(std::string reason, std::string notice)
{
    return {ServiceControl::State::Word::Unknown, std::move(reason), std::move(notice)};
}

} // namespace

ServiceControl::ServiceControl(const ServiceManager& services, std::string programDirectory, CKelmDebugLog& log)
    : services_(services), programDirectory_(std::move(programDirectory)), log_(log)
{
}

ServiceControl::Registration ServiceControl::registerService() const
{
    using Result = Registration::Result;
    // Without granted access nothing is tried, so the result stays NotAttempted with an empty
    // failure.
    if (services_.access() != ServiceManager::Access::Granted)
        return {};
    const std::string unit(kServiceUnit);
    const auto registered = services_.registered(unit);
    if (!registered)
        return {}; // an unknown one is never changed either
    if (*registered)
        return {Result::AlreadyRegistered, ""};
    // The directory's form is checked before the program's ownership, so a path that systemd
    // cannot name is reported for that reason alone.
    const auto unitFile = serviceUnitFile(programDirectory_);
    if (!unitFile) {
        const std::string directory = platform::printableText(programDirectory_, kQuotedDirectory);
        return {Result::Refused, "The service cannot be registered from " + directory +
                                     ": systemd refuses a program path with a quote, a backslash, a control "
                                     "character or no UTF-8. Start and Stop do nothing."};
    }
    // A boot-time root service of a program that someone else could replace would be theirs.
    if (const auto problem = serviceProgramProblem(programDirectory_))
        return {Result::Refused, "The service is not registered, as its program is not root's alone: " +
                                     platform::printableText(*problem, kQuotedProblem) + ". Start and Stop do nothing."};
    std::string why;
    // The manager fills why when creation fails, and the sentence quotes it.
    if (!services_.create(unit, *unitFile, &why))
        return {Result::Refused,
                "The service could not be registered with systemd (" + why + "): Start and Stop do nothing."};
    // A description that systemd does not take only goes to the log; the unit still counts as
    // registered.
    if (!services_.setDescription(unit, kServiceDescription))
        log_.WriteLog(kLevelError, kCategoryDebug, "DEBUG CtallyconfDlg::OnCreate ChangeServiceConfig2 failed.");
    return {Result::Registered, ""};
}

ServiceControl::State ServiceControl::state(const std::string& registrationFailure) const
{
    switch (services_.access()) {
    case ServiceManager::Access::NotRoot:
        return unknown("no root rights", "Start and Stop need root rights and do nothing here: start tallyconf from "
                                         "its menu entry, or with sudo from a terminal, to control the service.");
    case ServiceManager::Access::NoServiceManager:
        return unknown("systemd does not run on this machine",
                       "systemd does not run on this machine: Start and Stop cannot control the service.");
    case ServiceManager::Access::Granted:
        break;
    }
    const std::string unit(kServiceUnit);
    std::string why;
    const auto registered = services_.registered(unit, &why);
    if (!registered) // not "not registered": systemctl did not say
        return unknown("could not be read from systemd: " + why, unreadableState(why) + ": Start and Stop do nothing.");
    if (!*registered) {
        // A refusal from registerService in this session is repeated as both reason and notice, in
        // place of the general sentence.
        if (!registrationFailure.empty())
            return unknown(registrationFailure, registrationFailure);
        return unknown("not registered with systemd",
                       "The service is not registered with systemd: Start and Stop do nothing.");
    }
    // why is reused here: registered succeeded, so this call fills it when the state comes back
    // Unknown.
    switch (services_.state(unit, &why)) {
    case ServiceManager::State::Running:
        return {State::Word::Running, "", ""};
    case ServiceManager::State::NotRunning:
        return {State::Word::NotRunning, "", ""};
    case ServiceManager::State::Unknown:
        break;
    }
    // This notice does not add that Start and Stop do nothing, because the unit is registered and
    // opens would let them through.
    return unknown("could not be read from systemd: " + why, unreadableState(why) + ".");
}

std::optional<std::string> ServiceControl::statusText() const
{
    if (services_.access() != ServiceManager::Access::Granted)
        return std::nullopt;
    return services_.statusText(std::string(kServiceUnit));
}

bool ServiceControl::opens() const
{
    if (services_.access() != ServiceManager::Access::Granted)
        return false;
    const auto registered = services_.registered(std::string(kServiceUnit));
    return registered && *registered;
}

bool ServiceControl::start() const
{
    if (!opens())
        return false;
    // The start's own outcome is not checked; true only means the request was made.
    services_.start(std::string(kServiceUnit));
    return true;
}

ServiceControl::StopResult ServiceControl::stop() const
{
    if (!opens())
        return StopResult::NotOpened;
    const std::string unit(kServiceUnit);
    // Only Running is stopped; an Unknown state is reported as NotRunning and left alone.
    if (services_.state(unit) != ServiceManager::State::Running)
        return StopResult::NotRunning;
    services_.stop(unit);
    return StopResult::Stopped;
}

std::string_view ServiceControl::word(State::Word word)
{
    switch (word) {
    case State::Word::Running:
        return "running";
    case State::Word::NotRunning:
        return "not running";
    case State::Word::Unknown:
        break;
    }
    // Reached for Unknown and for any value outside the enumeration.
    return "unknown";
}

} // namespace kelm
