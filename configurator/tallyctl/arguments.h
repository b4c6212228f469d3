#pragma once

#include "configurator/tallyctl/command.h"

#include <string>
#include <variant>
#include <vector>

namespace kelm::tallyctl {

// Reads a command's arguments against its options: "--help" anywhere asks for its help, "--"
// ends the options, any other word that begins with "--" must be one of its options.
class ArgumentParser {
public:
    struct HelpWanted {};
    struct UsageError {
        std::string message;
    };
    using Result = std::variant<Arguments, HelpWanted, UsageError>;

    static Result parse(const Command& command, const std::vector<std::string>& words);
};

// The command's --help text: synopsis, what it does, its options.
std::string commandHelp(const Command& command);

} // namespace kelm::tallyctl
