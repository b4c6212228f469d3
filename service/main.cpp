// tallysvc: the metering service. It runs only under the service manager; started any other way
// it exits at once, having read nothing and written nothing. As root it runs only from a
// program directory that nobody but root can change.
#include "platform/message_box.h"
#include "platform/program_dir.h"
#include "platform/service_dispatcher.h"
#include "service/kelm_metering.h"
#include "service/metering_scheduler.h"
#include "service/pbx_session.h"
#include "service/service_host.h"
#include "shared/kelm_debug_log.h"
#include "shared/kelm_service.h"
#include "shared/service_program.h"
#include "shared/target_probe.h"

#include <optional>
#include <string>
#include <unistd.h>

int main()
{
    // Before anything else: a stop during the start-up is then a clean stop, not a kill.
    kelm::platform::ServiceDispatcher::holdControls();
    const std::string programDirectory = kelm::platform::programDirectory();
    // Looked at before anything is opened or created there: a link or a program planted by
    // someone else would otherwise be followed or run as root. Run by another account, it can
    // do no more than that account could anyway.
    const auto problem = ::geteuid() == 0 ? kelm::serviceProgramProblem(programDirectory) : std::nullopt;
    std::optional<std::string> refusal;
    if (problem)
        refusal = "tallysvc does not start: " + *problem +
                  "; it runs as root only from a program directory that nobody else can change.";
    kelm::platform::ConsoleMessageBox messageBox;
    kelm::CKelmDebugLog log(programDirectory);
    // The record: KELM.conf's settings, loaded at the start, and the session client.
    kelm::CKelmService service(programDirectory, log, messageBox);
    kelm::CKelmMetering metering(service.settings.metering, log, programDirectory);
    kelm::ZebSession session(service.zeb);
    kelm::MeteringScheduler scheduler(
        service, metering, session,
        [&log](std::string_view address, std::int32_t zebTimeout) {
            return kelm::TestTargetIP(address, zebTimeout, log);
        },
        std::make_unique<kelm::SystemTimers>());
    kelm::ServiceHost host(scheduler, std::move(refusal));

    // No thread may exist before this call: every thread inherits its blocked control signals.
    kelm::platform::ServiceDispatcher::run([&host] { host.ServiceMain(); },
                                           [&host](std::uint32_t control) { host.ServiceCtrlHandler(control); });
    return host.exitStatus();
}
