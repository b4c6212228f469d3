// tallyctl's register, start, stop and status through its commands with the fake systemctl: the
// same steps and calls as the dialog's registration, Start and Stop.
#include "tests/support/fake_systemctl.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"
#include "tests/tallyctl/tallyctl_run.h"

#include <gtest/gtest.h>

namespace kelm::test {
namespace {

namespace fs = std::filesystem;

// The unit name that tallyctl registers. The fake's recorded calls and the file in the unit
// directory are checked against it.
const std::string kUnit = "KELM.Service.service";

// Each test gets its own program directory (kelm), unit directory, systemd run directory, fake
// systemctl state, and an io directory for runProgram's files.
class TallyctlServiceTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // run-systemd exists from the start, so tallyctl finds systemd running; the "no systemd"
        // case removes it.
        for (const char* sub : {"kelm", "units", "run-systemd", "fake", "io"})
            fs::create_directories(dir() / sub);
        fake.emplace(dir() / "fake", dir() / "units");
    }

    CommandRun tallyctl(std::vector<std::string> arguments, const std::string& input = "", bool root = true) const
    {
        // The argument order tallyctl_driver expects: program directory, systemctl, unit
        // directory, run directory, root or user, then tallyctl's own words.
        std::vector<std::string> argv = {KELM_PATH_tallyctl_driver,
                                         programDir(),
                                         fake->path(),
                                         (dir() / "units").string(),
                                         (dir() / "run-systemd").string(),
                                         root ? "root" : "user"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runProgram(dir() / "io", argv, input);
    }
    // Ends in a slash, because the expected messages and the ExecStart line append tallysvc to it
    // directly.
    std::string programDir() const { return (dir() / "kelm").string() + "/"; }
    // Checks the whole of standard error, so passing an empty err demands that nothing at all was
    // printed there.
    void expect(const CommandRun& run, int status, const std::string& err) const
    {
        EXPECT_EQ(run.status, exitedWith(status)) << run.err;
        EXPECT_EQ(run.err, err);
    }

    std::optional<FakeSystemctl> fake;
};

TEST_F(TallyctlServiceTest, RegisterStartStatusStop)
{
    expect(tallyctl({"register"}), 0,
           "tallyctl register: registered " + kUnit + " for " + programDir() +
               "tallysvc, enabled (it starts at boot); not started.\n");
    EXPECT_NE(readFile(dir() / "units" / kUnit).find("\nExecStart=" + programDir() + "tallysvc\n"), std::string::npos);
    // Registering reads LoadState on both sides of a daemon-reload, then enables the unit and
    // reloads again: five calls in exactly this order.
    EXPECT_EQ(fake->calls(), (std::vector<std::string>{"show --property=LoadState --value " + kUnit, "daemon-reload",
                                                       "show --property=LoadState --value " + kUnit,
                                                       "enable --quiet " + kUnit, "daemon-reload"}));
    fake->clearCalls();
    expect(tallyctl({"register"}), 0,
           "tallyctl register: " + kUnit + " is registered already and is left as it is, wherever its program lies.\n");
    EXPECT_TRUE(fake->calls().empty()) << "a registered unit is never touched";

    // The dialog's condition: a saved host name and password.
    expect(tallyctl({"start"}), 1, "tallyctl start: You must save the configuration file before starting KELM service.\n");
    // A start refused for an unsaved configuration makes no systemctl call.
    EXPECT_TRUE(fake->calls().empty());
    EXPECT_EQ(tallyctl({"set", "ZEB_IP_HOSTNAME=pbx"}).status, exitedWith(0));
    EXPECT_EQ(tallyctl({"password"}, "secret\n").status, exitedWith(0));
    // A saved host name and password let start through. It makes a single non-blocking start call
    // and prints nothing.
    expect(tallyctl({"start"}), 0, "");
    EXPECT_EQ(fake->calls(), std::vector<std::string>{"start --no-block " + kUnit});
    // Its child gets an environment of its own, nothing of what tallyctl's caller set.
    ASSERT_NE(::getenv("HOME"), nullptr);
    // HOME is first shown to be set in the test's own environment, so its absence here shows that
    // tallyctl cleared the child's environment rather than passing it on.
    EXPECT_EQ(fake->environment().find("HOME="), std::string::npos) << fake->environment();
    EXPECT_NE(fake->environment().find("LANG=C\n"), std::string::npos) << fake->environment();

    // The text the fake reports for the unit is printed unchanged after the state line.
    fake->setStatusText("metering: 12 tickets");
    const auto status = tallyctl({"status"});
    expect(status, 0, "");
    EXPECT_EQ(status.out, "state: running\nstatus text: metering: 12 tickets\n");
    // reason is null whenever the state is known.
    EXPECT_EQ(tallyctl({"status", "--json"}).json(),
              nlohmann::json::parse(R"({"state": "running", "reason": null, "status_text": "metering: 12 tickets"})"));
    const auto show = tallyctl({"show", "--json"}).json();
    EXPECT_EQ(show["service"]["state"], "running");

    fake->clearCalls();
    expect(tallyctl({"stop"}), 0, "");
    // The unit file in the unit directory tells that it is registered; no systemctl call for that.
    EXPECT_EQ(fake->calls(), (std::vector<std::string>{"is-active " + kUnit, "stop --no-block " + kUnit}));
    // After the stop the state reads not running, while the last status text still shows.
    EXPECT_EQ(tallyctl({"status"}).out, "state: not running\nstatus text: metering: 12 tickets\n");
    // Not running (or still starting): nothing is stopped.
    fake->clearCalls();
    expect(tallyctl({"stop"}), 0, "tallyctl stop: the service is not running; nothing was stopped.\n");
    for (const auto& call : fake->calls())
        EXPECT_FALSE(call.starts_with("stop")) << call;
}

TEST_F(TallyctlServiceTest, WhereTheServiceCannotBeControlledTheReasonAndStatusOne)
{
    // Each case makes the service uncontrollable for one reason. status must then print that
    // reason and exit 1, and start and stop must refuse with the same reason.
    struct Case {
        const char* situation;
        bool root;
        std::function<void()> arrange;
        std::string reason;
    };
    // "not registered" needs no arrangement, because no step of this test registers the unit.
    const Case cases[] = {
        {"not root", false, [] {}, "no root rights"},
        {"no systemd", true, [&] { fs::remove(dir() / "run-systemd"); }, "systemd does not run on this machine"},
        {"not registered", true, [] {}, "not registered with systemd"},
        {"systemctl fails", true, [&] { fake->fail("show", "Failed to connect to bus"); },
         "could not be read from systemd: systemctl: Failed to connect to bus"},
    };
    // The configuration is saved first, so start is refused for the case's reason and not for an
    // unsaved configuration.
    EXPECT_EQ(tallyctl({"set", "ZEB_IP_HOSTNAME=pbx"}).status, exitedWith(0));
    EXPECT_EQ(tallyctl({"password"}, "secret\n").status, exitedWith(0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Restores run-systemd and removes the fail-show marker, so one case's arrangement does
        // not carry into the next.
        fs::create_directories(dir() / "run-systemd");
        fs::remove(dir() / "fake" / "fail-show");
        c.arrange();
        fake->clearCalls();
        const auto status = tallyctl({"status"}, "", c.root);
        EXPECT_EQ(status.status, exitedWith(1));
        EXPECT_EQ(status.out, "state: unknown (" + c.reason + ")\n");
        EXPECT_EQ(tallyctl({"status", "--json"}, "", c.root).json()["reason"], c.reason);
        for (const char* command : {"start", "stop"})
            expect(tallyctl({command}, "", c.root), 1,
                   "tallyctl " + std::string(command) + ": the service cannot be controlled: " + c.reason + ".\n");
        // In no case may a start or stop call reach systemctl.
        for (const auto& call : fake->calls())
            EXPECT_FALSE(call.starts_with("start") || call.starts_with("stop")) << call;
    }
}

} // namespace
} // namespace kelm::test
