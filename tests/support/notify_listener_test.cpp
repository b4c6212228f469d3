/*
 * Tests the notify_listener program by running it through ChildProcess. The listener runs a
 * command, logs start, notify, signal and exit lines and copies them to stdout. It also sends
 * SIGUSR1 and SIGTERM at the requested times and exits with the child's status. Each test parses
 * the log with readNotifyLog and checks that the child's process group is gone afterwards.
 */
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/notify_log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace kelm::test;
using namespace std::chrono_literals;

// Both program paths come from compile-time macros.
const std::string kListener = KELM_PATH_notify_listener;
const std::string kSend = KELM_PATH_notify_send;

// A service stand-in: it reports like tallysvc, repeats a report on SIGUSR1 and stops on SIGTERM
// with exit code 7. notify_send speaks in the name of this shell, the listener's child.
const std::string kService = R"(N=$1
trap '"$N" STATUS=interrogated' USR1
trap '"$N" STOPPING=1 "STATUS=stopped \ now"; exit 7' TERM
"$N" "STATUS=start pending"
"$N" READY=1 STATUS=running
while :; do sleep 0.02; done)";

// The child's pid is the number after the first '=' in the start line's text; stoi stops at the
// first non-digit. Returns -1 when no start line was logged.
pid_t startedPid(const std::vector<NotifyLine>& lines)
{
    for (const auto& l : lines)
        if (l.kind == "start")
            return std::stoi(l.text.substr(l.text.find('=') + 1));
    return -1;
}

// SIGKILL takes effect a moment after it is sent.
bool groupGone(pid_t group)
{
    return waitUntil([&] { return liveProcessesInGroup(group).empty(); }, 5s);
}

class NotifyListenerTest : public TempDirTest {
protected:
    // Every run uses the same log, out and err files in the temp directory, so tests that loop
    // remove the log first.
    ChildProcess listen(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {kListener, "--log", log().string()});
        return ChildProcess(ProcessSpec(arguments).stdoutTo(dir() / "out").stderrTo(dir() / "err"));
    }
    std::filesystem::path log() const { return dir() / "notify.log"; }
};

TEST_F(NotifyListenerTest, ReportsEveryMessageAndSendsTheControlsOnTime)
{
    // The shell receives kSend as $1 and calls it for every report.
    auto listener = listen(
        {"--interrogate-at", "0.5", "--stop-after", "1", "--timeout", "30", "--", "sh", "-c", kService, "sh", kSend});
    ASSERT_EQ(listener.waitFor(30s), exitedWith(7));

    const auto lines = readNotifyLog(log());
    // Standard output must carry exactly what the log holds.
    EXPECT_EQ(readFile(dir() / "out"), readFile(log()));
    EXPECT_EQ(notifyMessages(lines),
              (std::vector<std::string>{"STATUS=start pending", "READY=1\nSTATUS=running", "STATUS=interrogated",
                                        "STOPPING=1\nSTATUS=stopped \\ now"}));
    std::vector<std::string> events;
    for (const auto& l : lines)
        events.push_back(l.kind + (l.kind == "notify" ? "" : " " + l.text));
    EXPECT_EQ(events,
              (std::vector<std::string>{"start " + lines.at(0).text, "notify", "notify", "signal SIGUSR1 interrogate",
                                        "notify", "signal SIGTERM stop", "notify", "exit code=7"}));

    const pid_t child = startedPid(lines);
    double previous = 0;
    for (const auto& l : lines) {
        EXPECT_GE(l.seconds, previous) << l.kind << " " << l.text;
        previous = l.seconds;
        if (l.kind == "notify") {
            // Every notify must come from the shell the listener started, because notify_send
            // speaks in that shell's name.
            EXPECT_EQ(l.senderPid, child) << l.text;
        }
        if (l.kind == "signal") {
            // No signal may come early: SIGUSR1 not before 0.5 s and SIGTERM not before 1 s.
            EXPECT_GE(l.seconds, l.text.starts_with("SIGUSR1") ? 0.5 : 1.0) << l.text;
        }
    }
}

TEST_F(NotifyListenerTest, ExitsWithTheChildsStatusAndLeavesNothingBehind)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* lastLine;
    };
    // 137 is 128 plus SIGKILL's 9. A null lastLine means only the exit code and duration are
    // checked, because no child ran whose log could be checked.
    const Case cases[] = {
        {"exit code", {"--", "sh", "-c", "exit 3"}, 3, "exit code=3"},
        {"killed by a signal", {"--", "sh", "-c", "kill -KILL $$"}, 137, "exit signal=9 (SIGKILL)"},
        {"overall time-out",
         {"--timeout", "0.5", "--", "sh", "-c", "sleep 30 & sleep 30"},
         124,
         "exit signal=9 (SIGKILL)"},
        {"ended, a grandchild left", {"--", "sh", "-c", "sleep 30 & exit 0"}, 0, "exit code=0"},
        {"no such program", {"--", "/nonexistent/program"}, 127, nullptr},
        {"no command", {}, 2, nullptr},
        {"bad time", {"--stop-after", "soon", "--", "true"}, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log());
        const auto start = std::chrono::steady_clock::now();
        auto listener = listen(c.arguments);
        EXPECT_EQ(listener.waitFor(20s), exitedWith(c.exitCode));
        // The time-out case must end soon after its 0.5 s even though its sleeps would run for 30
        // s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        const auto lines = readNotifyLog(log());
        if (!c.lastLine)
            continue;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().kind + " " + lines.back().text, c.lastLine);
        // The background sleeps of the time-out case and the "grandchild left" case must be gone
        // too.
        EXPECT_TRUE(groupGone(startedPid(lines)));
    }
}

TEST_F(NotifyListenerTest, ASigtermToTheListenerIsForwardedOrEndsTheChild)
{
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "--forward-signals" : "no forwarding");
        std::filesystem::remove(log());
        std::vector<std::string> arguments = {"--timeout", "30", "--", "sh", "-c", kService, "sh", kSend};
        if (forward)
            arguments.insert(arguments.begin(), "--forward-signals");
        auto listener = listen(arguments);
        // The traps are set before READY=1 is sent, so waiting for it ensures SIGTERM meets them.
        ASSERT_TRUE(fileContainsWithin(log(), "READY=1", 10s));
        ASSERT_TRUE(listener.signal(SIGTERM));
        // When SIGTERM is forwarded, the service's TERM trap exits 7. When it is not, the listener
        // reports 128 plus SIGTERM.
        EXPECT_EQ(listener.waitFor(20s), exitedWith(forward ? 7 : 128 + SIGTERM));

        const auto lines = readNotifyLog(log());
        const auto messages = notifyMessages(lines);
        // Without forwarding the child never sends its stop report, so the ready report is the
        // last message.
        EXPECT_EQ(messages.back(), forward ? "STOPPING=1\nSTATUS=stopped \\ now" : "READY=1\nSTATUS=running");
        EXPECT_TRUE(groupGone(startedPid(lines)));
    }
}

} // namespace
