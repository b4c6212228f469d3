/*
 * Runs a command by absolute path with posix_spawn, captures its standard output and error through
 * two pipes drained by one poll loop, then reaps the child. readOutputs and reap share one
 * deadline, so the whole call stays within the timeout; a child still alive then is killed with
 * SIGKILL.
 */
#include "platform/run_command.h"

#include "platform/unique_fd.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kelm::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Time left to the deadline for poll, floored at 0, so a deadline that has passed makes poll
// return at once rather than wait with a negative (endless) timeout.
int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The child's exit code, waiting until the deadline; a child still running then is killed.
std::optional<int> reap(pid_t pid, Clock::time_point deadline, bool& timedOut)
{
    int status = 0;
    for (;;) {
        // WNOHANG together with the 2 ms sleep below turns the wait into polling, so the deadline
        // can be checked; a blocking waitpid has no timeout.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return std::nullopt;
        if (Clock::now() >= deadline) {
            timedOut = true;
            ::kill(pid, SIGKILL);
            // After SIGKILL the child is waited for without a limit, retried on EINTR, so that it
            // does not stay behind as a zombie.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

// Both pipes read until the command closes them or the deadline passes; bytes beyond maxOutput
// are read and dropped, so that the command never blocks on a full pipe.
void readOutputs(UniqueFd (&pipes)[2], std::string* (&texts)[2], std::size_t maxOutput, Clock::time_point deadline)
{
    char buffer[4096];
    for (;;) {
        pollfd pfds[2];
        nfds_t count = 0;
        std::size_t which[2];
        for (std::size_t i = 0; i < 2; ++i) {
            if (pipes[i].valid()) {
                which[count] = i;
                pfds[count++] = pollfd{pipes[i].get(), POLLIN, 0};
            }
        }
        if (count == 0)
            return;
        const int ready = ::poll(pfds, count, millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return; // the time is up, or poll failed: the reap ends it
        for (nfds_t k = 0; k < count; ++k) {
            if (pfds[k].revents == 0)
                continue;
            const std::size_t i = which[k];
            const ssize_t n = ::read(pipes[i].get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // A return of 0 is end of file, meaning the command closed the pipe or exited, and a
            // read error is treated the same way: the pipe is closed and left out of the next
            // poll, and the loop ends once both pipes are closed.
            if (n <= 0) {
                pipes[i].reset();
                continue;
            }
            std::string& text = *texts[i];
            // Keeps only what fits under maxOutput and drops the rest; e.g. with maxOutput 65536,
            // 65000 bytes kept and 4096 read, 536 are appended, and every later read appends 0.
            text.append(buffer, std::min(static_cast<std::size_t>(n), maxOutput - std::min(maxOutput, text.size())));
        }
    }
}

} // namespace

CommandResult runCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout, std::size_t maxOutput)
{
    CommandResult result;
    // posix_spawn, unlike posix_spawnp, does not search PATH, so only an absolute program path is
    // run; any other argv gives the empty result with no exit code.
    if (argv.empty() || argv.front().empty() || argv.front().front() != '/')
        return result;
    const auto deadline = Clock::now() + timeout;

    UniqueFd readEnds[2];
    UniqueFd writeEnds[2];
    for (std::size_t i = 0; i < 2; ++i) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return result;
        readEnds[i] = UniqueFd(fds[0]);
        writeEnds[i] = UniqueFd(fds[1]);
    }

    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return result;
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnds[0].get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnds[1].get(), STDERR_FILENO);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    std::vector<char*> environment;
    for (const char* variable : kCommandEnvironment)
        environment.push_back(const_cast<char*>(variable));
    environment.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, args.front(), &actions, nullptr, args.data(), environment.data());
    ::posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must close here, or the pipes would never reach end of file and
    // reading would last until the deadline.
    for (auto& end : writeEnds)
        end.reset();
    if (spawned != 0)
        return result;

    std::string* texts[2] = {&result.output, &result.errorOutput};
    readOutputs(readEnds, texts, maxOutput, deadline);
    for (auto& end : readEnds)
        end.reset();
    result.exitCode = reap(pid, deadline, result.timedOut);
    return result;
}

} // namespace kelm::platform
