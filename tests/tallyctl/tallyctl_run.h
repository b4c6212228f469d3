#pragma once

#include "tests/support/child_process.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kelm::test {

// One run of a command line, with what it printed.
struct CommandRun {
    ExitStatus status;
    std::string out;
    std::string err;
    // out read as JSON; a test failure (and null) when it is none.
    nlohmann::json json() const;
};

// Runs argv with standard input from a file holding input, in dir (where its output files go);
// waits at most a minute.
CommandRun runProgram(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                      const std::string& input = "");

} // namespace kelm::test
