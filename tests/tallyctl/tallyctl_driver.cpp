// tallyctl's commands with a service manager of the test's own (the fake systemctl, its unit and
// run directories) and a program directory of its choosing:
//   tallyctl_driver PROGRAM_DIR SYSTEMCTL UNIT_DIR RUN_DIR root|user [TALLYCTL_ARGUMENTS...]
#include "configurator/tallyctl/tallyctl.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 6 || (std::strcmp(argv[5], "root") != 0 && std::strcmp(argv[5], "user") != 0)) {
        std::fprintf(stderr, "usage: tallyctl_driver PROGRAM_DIR SYSTEMCTL UNIT_DIR RUN_DIR root|user [ARGUMENTS...]\n");
        return 2;
    }
    const kelm::platform::ServiceManager services(argv[2], argv[3], argv[4], std::strcmp(argv[5], "root") == 0);
    const kelm::tallyctl::Context context{argv[1], services, {}};
    return kelm::tallyctl::runTallyctl(std::vector<std::string>(argv + 6, argv + argc), context);
}
