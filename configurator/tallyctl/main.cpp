// tallyctl: sets up and runs KELM metering from a shell, over the same core as the dialog.
#include "configurator/root_start.h"
#include "configurator/tallyctl/tallyctl.h"
#include "platform/program_dir.h"
#include "platform/service_manager.h"

#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    // Run as root, nothing of the caller's environment may steer what root does here.
    const bool root = ::geteuid() == 0;
    if (root)
        kelm::replaceEnvironment(kelm::rootCommandEnvironment(kelm::rootHomeDirectory()));

    using kelm::platform::ServiceManager;
    const ServiceManager services(std::string(ServiceManager::kSystemctl), std::string(ServiceManager::kUnitDirectory),
                                  std::string(ServiceManager::kSystemdRunDirectory), root);
    // The program directory of the program file itself, also when it was started through a link.
    const kelm::tallyctl::Context context{kelm::platform::programDirectory(), services, {}};
    return kelm::tallyctl::runTallyctl(std::vector<std::string>(argv + 1, argv + argc), context);
}
