#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kelm::platform {

inline constexpr const char* kCommandEnvironment[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C"};

// What a finished command gave: its exit code (nothing when it could not be started, was ended by
// a signal or ran past its time) and the start of its standard output and of its standard error.
struct CommandResult {
    std::optional<int> exitCode;
    std::string output;
    std::string errorOutput;
    bool timedOut = false; // killed for running past its time
    bool succeeded() const { return exitCode == 0; }
};

// Runs argv[0], an absolute path, with the arguments that follow, standard input from /dev/null
// and standard output and error captured (at most maxOutput bytes of each kept). Never waits
// longer than timeout: a command still running then is killed. The command gets an
// environment of its own (kCommandEnvironment): the programs run as root, and nothing their caller
// set (a pager, an editor, a library's switches) may change what a command run for them does.
CommandResult runCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         std::size_t maxOutput = 64 * 1024);

} // namespace kelm::platform
