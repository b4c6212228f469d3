#pragma once

// The tickets and summary commands as the integration tests run them: the test driver over the
// tickets library, on the collector files of a program directory. Every test goes through here,
// so that the commands can be run another way in one place.

#include "tests/support/child_process.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelm::test {

struct CommandRun {
    std::optional<ExitStatus> status; // none when it did not end in time
    std::string out;
    std::string err;
};

// `tickets ARGS...` or `summary ARGS...` on the collector files in programDir, to its end.
CommandRun runTicketsCommand(const std::filesystem::path& programDir, const std::vector<std::string>& args);

// The same, left running with its standard output and error in files (a follow).
ChildProcess startTicketsCommand(const std::filesystem::path& programDir, const std::vector<std::string>& args,
                                 const std::filesystem::path& out, const std::filesystem::path& err);

} // namespace kelm::test
