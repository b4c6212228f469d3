#pragma once

#include "platform/service_manager.h"
#include "shared/pbx_search.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelm::tallyctl {

// Exit statuses: done, refused or failed (the reason on standard error), a usage error.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// What every command works with. main gives the program's own; tests give their own systemctl
// and search ports, as constructor parameters of the core are given.
struct Context {
    std::string programDirectory; // ends in '/'
    const platform::ServiceManager& services;
    PbxSearchSettings search;
};

// A command's command line after its name, once its options are known to be its own.
class Arguments {
public:
    bool has(std::string_view option) const;
    // The value given to an option that takes one (--use 2, --use=2); nothing when it came alone.
    std::optional<std::string> value(std::string_view option) const;
    const std::vector<std::string>& operands() const { return operands_; }

private:
    friend class ArgumentParser;
    std::vector<std::pair<std::string, std::optional<std::string>>> options_;
    std::vector<std::string> operands_;
};

struct Option {
    std::string_view name;    // "--json"
    std::string_view help;    // one line
    bool takesNumber = false; // an optional number after it (--use [N])
};

// One command of tallyctl. Each has a file of its own (command_*.cpp) and a line in the table of
// commands.cpp; a new command is one more of each.
struct Command {
    std::string_view name;
    std::string_view operands; // how they are written in the synopsis, "" for none
    std::size_t minOperands = 0;
    std::size_t maxOperands = 0; // SIZE_MAX: any number
    std::string_view summary;    // one line for the program's --help
    std::string_view help;       // what the command does, for its --help
    std::vector<Option> options;
    int (*run)(const Command& command, const Context& context, const Arguments& arguments) = nullptr;
};

// Every command, in the order the program's --help lists them.
const std::vector<Command>& commands();

// "tallyctl COMMAND: text" on standard error.
void tell(const Command& command, std::string_view text);

} // namespace kelm::tallyctl
