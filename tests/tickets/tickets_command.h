#pragma once

// tallyctl's tickets and summary commands as the integration tests run them: the real program,
// copied beside the service into its program directory, as the package installs it. Every test
// goes through here, so that the commands can be run another way in one place.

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

// `tallyctl tickets ARGS...` or `tallyctl summary ARGS...` from programDir, to its end.
CommandRun runTicketsCommand(const std::filesystem::path& programDir, const std::vector<std::string>& args);

// The same, left running with its standard output and error in files (a follow).
ChildProcess startTicketsCommand(const std::filesystem::path& programDir, const std::vector<std::string>& args,
                                 const std::filesystem::path& out, const std::filesystem::path& err);

} // namespace kelm::test
