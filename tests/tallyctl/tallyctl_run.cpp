/*
 * Runs one command line as a child whose standard input, output and error are files in dir. It
 * waits at most a minute for the child, then reads the two outputs back into a CommandRun.
 * CommandRun::json parses what was captured on standard output.
 */
#include "tests/tallyctl/tallyctl_run.h"

#include "tests/support/file_text.h"

#include <gtest/gtest.h>

namespace kelm::test {

nlohmann::json CommandRun::json() const
{
    const auto parsed = nlohmann::json::parse(out, nullptr, false);
    if (parsed.is_discarded())
        ADD_FAILURE() << "not JSON: " << out;
    return parsed.is_discarded() ? nlohmann::json() : parsed;
}

CommandRun runProgram(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                      const std::string& input)
{
    writeFile(dir / "stdin", input);
    // The input file is passed as $0 and the program's words as "$@". The shell redirects input
    // and execs argv with no word re-split or expanded.
    std::vector<std::string> shell = {"/bin/sh", "-c", "exec \"$@\" <\"$0\"", (dir / "stdin").string()};
    shell.insert(shell.end(), argv.begin(), argv.end());
    ChildProcess process(ProcessSpec(shell).stdoutTo(dir / "stdout").stderrTo(dir / "stderr"));
    CommandRun run;
    const auto status = process.waitFor(std::chrono::seconds(60));
    // A child still running after sixty seconds is killed, and the status from kill stands as the
    // run's.
    run.status = status ? *status : process.kill();
    run.out = readFile(dir / "stdout");
    run.err = readFile(dir / "stderr");
    return run;
}

} // namespace kelm::test
