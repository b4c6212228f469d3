// The dialog's part in service control: registration when the window is created, the lamp and
// the Start and Stop buttons, over the service control that tallyctl runs as well.
#include "configurator/saved_configuration.h"
#include "configurator/tallyconf_dlg.h"

namespace kelm {

int CtallyconfDlg::OnCreate()
{
    const auto registration = control_.registerService();
    if (registration.result == ServiceControl::Registration::Result::Refused)
        registrationFailure_ = registration.failure;
    return 0;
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
    auto state = control_.state(registrationFailure_);
    switch (state.word) {
    case ServiceControl::State::Word::Running:
        view_.setLamp(Lamp::Running);
        view_.enableControl(ControlId::Start, false);
        view_.enableControl(ControlId::Stop, true);
        break;
    case ServiceControl::State::Word::NotRunning:
        view_.setLamp(Lamp::NotRunning);
        view_.enableControl(ControlId::Start, true);
        view_.enableControl(ControlId::Stop, false);
        break;
    case ServiceControl::State::Word::Unknown:
        showUnknownServiceState(std::move(state.notice));
        break;
    }
}

void CtallyconfDlg::OnBnClickedStart()
{
    if (!savedConfiguration()) {
        tell(kMustSaveBeforeStart);
        return;
    }
    // Not waited for: the lamp shows the request.
    if (!control_.start())
        return;
    view_.setLamp(Lamp::Running);
    view_.enableControl(ControlId::Start, false);
    view_.enableControl(ControlId::Stop, true);
}

void CtallyconfDlg::OnBnClickedStop()
{
    if (control_.stop() != ServiceControl::StopResult::Stopped)
        return;
    view_.setLamp(Lamp::NotRunning);
    view_.enableControl(ControlId::Start, true);
    view_.enableControl(ControlId::Stop, false);
}

} // namespace kelm
