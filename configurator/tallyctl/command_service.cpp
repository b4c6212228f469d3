// tallyctl register, start, stop and status: the service control of the dialog's registration,
// Start and Stop buttons and lamp.
#include "configurator/saved_configuration.h"
#include "configurator/service_control.h"
#include "configurator/tallyctl/commands.h"
#include "configurator/tallyctl/service_report.h"
#include "configurator/tallyctl/settings_file.h"

#include <iostream>

namespace kelm::tallyctl {

namespace {

// Why the service cannot be controlled, as its state says it.
int cannotControl(const Command& command, const ServiceControl& control)
{
    // The state is read again here: when it is Unknown its own reason is given, and any other
    // state is reported as not registered.
    const auto state = control.state();
    tell(command, "the service cannot be controlled: " +
                      (state.word == ServiceControl::State::Word::Unknown ? state.reason
                                                                            : std::string("it is not registered")) +
                      ".");
    return kFailed;
}

} // namespace

int runRegister(const Command& command, const Context& context, const Arguments&)
{
    CKelmDebugLog log(context.programDirectory);
    const ServiceControl control(context.services, context.programDirectory, log);
    const auto registration = control.registerService();
    using Result = ServiceControl::Registration::Result;
    switch (registration.result) {
    // An existing registration is left untouched and counts as success.
    case Result::AlreadyRegistered:
        tell(command, std::string(ServiceControl::kServiceUnit) +
                          " is registered already and is left as it is, wherever its program lies.");
        return kDone;
    case Result::Registered:
        tell(command, "registered " + std::string(ServiceControl::kServiceUnit) + " for " + context.programDirectory +
                          "tallysvc, enabled (it starts at boot); not started.");
        return kDone;
    case Result::Refused:
        tell(command, registration.failure);
        return kFailed;
    // NotAttempted falls through to the reason that the state gives.
    case Result::NotAttempted:
        break;
    }
    tell(command, "the service cannot be registered: " + control.state().reason + ".");
    return kFailed;
}

int runStart(const Command& command, const Context& context, const Arguments&)
{
    SettingsFile file(context);
    if (!file.loaded(command))
        return kFailed;
    // The settings were just loaded from the file, so nothing is unsaved; what is left is the host
    // name and password check of savedConfiguration.
    if (!savedConfiguration(file.record.settings, false)) {
        tell(command, kMustSaveBeforeStart);
        return kFailed;
    }
    // Uses the log of the loaded settings file rather than a new one.
    const ServiceControl control(context.services, context.programDirectory, file.log);
    if (!control.start())
        return cannotControl(command, control);
    return kDone;
}

int runStop(const Command& command, const Context& context, const Arguments&)
{
    CKelmDebugLog log(context.programDirectory);
    const ServiceControl control(context.services, context.programDirectory, log);
    switch (control.stop()) {
    case ServiceControl::StopResult::Stopped:
        return kDone;
    // Already stopped counts as done, with a note.
    case ServiceControl::StopResult::NotRunning:
        tell(command, "the service is not running; nothing was stopped.");
        return kDone;
    // NotOpened alone goes on to cannotControl.
    case ServiceControl::StopResult::NotOpened:
        break;
    }
    return cannotControl(command, control);
}

int runStatus(const Command&, const Context& context, const Arguments& arguments)
{
    CKelmDebugLog log(context.programDirectory);
    const ServiceControl control(context.services, context.programDirectory, log);
    const auto report = serviceReport(control);
    if (arguments.has("--json"))
        std::cout << report.json().dump(2) << "\n";
    else
        std::cout << report.text();
    // The report is printed in either case; an Unknown state then makes the exit status kFailed.
    return report.state.word == ServiceControl::State::Word::Unknown ? kFailed : kDone;
}

} // namespace kelm::tallyctl
