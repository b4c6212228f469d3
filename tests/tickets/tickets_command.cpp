/*
 * Runs the real tallyctl for the tests from a copy placed in the given program directory, so that
 * it reads that directory's KELM.conf. runTicketsCommand waits for the command to end and returns
 * its status and captured output, while startTicketsCommand leaves it running with its output in
 * files the caller names.
 */
#include "tests/tickets/tickets_command.h"

#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace kelm::test {

namespace {

ProcessSpec commandSpec(const std::filesystem::path& programDir, const std::vector<std::string>& args)
{
    // tallyctl reads the KELM.conf of its own directory.
    const auto program = programDir / "tallyctl";
    // skip_existing lets a later call on the same directory reuse the first copy instead of
    // failing because the file is already there.
    std::filesystem::copy_file(KELM_PATH_tallyctl, program, std::filesystem::copy_options::skip_existing);
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return ProcessSpec(std::move(argv));
}

} // namespace

CommandRun runTicketsCommand(const std::filesystem::path& programDir, const std::vector<std::string>& args)
{
    // out and err live only for this call, so both files are read back before TempDir goes out of
    // scope.
    TempDir temp("command");
    ChildProcess command(commandSpec(programDir, args).stdoutTo(temp / "out").stderrTo(temp / "err"));
    CommandRun run;
    // An empty status means 60 seconds passed without an exit. The command is then killed, and
    // whatever it wrote up to that point is still returned.
    run.status = command.waitFor(std::chrono::seconds(60));
    if (!run.status)
        command.kill();
    run.out = readFile(temp / "out");
    run.err = readFile(temp / "err");
    return run;
}

ChildProcess startTicketsCommand(const std::filesystem::path& programDir, const std::vector<std::string>& args,
                                 const std::filesystem::path& out, const std::filesystem::path& err)
{
    return ChildProcess(commandSpec(programDir, args).stdoutTo(out).stderrTo(err));
}

} // namespace kelm::test
