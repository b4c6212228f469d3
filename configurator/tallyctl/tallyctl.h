#pragma once

#include "configurator/tallyctl/command.h"

#include <string>
#include <vector>

namespace kelm::tallyctl {

// tallyctl over its arguments (without the program's name): --help, --version, or a command
// with its own. Returns the exit status.
int runTallyctl(const std::vector<std::string>& arguments, const Context& context);

} // namespace kelm::tallyctl
