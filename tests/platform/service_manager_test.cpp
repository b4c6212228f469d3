// The systemctl layer against tests/support/fake_systemctl, and the pieces it stands on.
#include "platform/run_command.h"
#include "platform/service_manager.h"
#include "platform/unit_file_syntax.h"
#include "tests/support/fake_systemctl.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>

namespace {

using kelm::platform::ServiceManager;
using kelm::test::FakeSystemctl;
using kelm::test::TempDirTest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Every manager call below names this unit, so each expected systemctl call recorded by the fake
// ends with it.
const std::string kUnit = "KELM.Service.service";

// Each test gets its own directory holding the units directory that unit files are written to, the
// run-systemd directory whose presence access() checks for, and the fake systemctl's control
// files.
class ServiceManagerTest : public TempDirTest {
protected:
    void SetUp() override
    {
        fs::create_directories(dir() / "units");
        fs::create_directories(dir() / "run-systemd");
        fs::create_directories(dir() / "fake");
        // Built here rather than at construction, because it needs the directories just made.
        fake.emplace(dir() / "fake", dir() / "units");
    }
    // Each call builds a fresh manager over the fake and the test's directories; tests pass 300 ms
    // to see a hanging systemctl reported instead of waited out.
    ServiceManager manager(bool root = true, std::chrono::milliseconds timeout = 10s) const
    {
        return ServiceManager(fake->path(), (dir() / "units").string(), (dir() / "run-systemd").string(), root,
                              timeout);
    }
    std::optional<FakeSystemctl> fake;
};

TEST(RunCommandTest, ExitCodeAndOutputOrNothing)
{
    auto result = kelm::platform::runCommand({"/bin/sh", "-c", "echo one; echo two; exit 3"}, 10s);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output, "one\ntwo\n");

    // The third argument keeps at most 1000 bytes of output, yet the 100000-byte writer is still
    // read to its end and exits 0.
    result = kelm::platform::runCommand({"/bin/sh", "-c", "head -c 100000 /dev/zero"}, 10s, 1000);
    EXPECT_TRUE(result.succeeded()) << "a command writing more than is kept must still run to its end";
    EXPECT_EQ(result.output.size(), 1000u);

    result = kelm::platform::runCommand({"/bin/sh", "-c", "echo out; echo Failed to connect >&2; exit 1"}, 10s);
    EXPECT_EQ(result.output, "out\n");
    EXPECT_EQ(result.errorOutput, "Failed to connect\n");

    // No exit code comes back for a relative program path, a program that is not there, or a shell
    // killed by a signal.
    EXPECT_FALSE(kelm::platform::runCommand({"sh", "-c", "true"}, 10s).exitCode) << "a relative path";
    EXPECT_FALSE(kelm::platform::runCommand({"/nonexistent/program"}, 10s).exitCode);
    EXPECT_FALSE(kelm::platform::runCommand({"/bin/sh", "-c", "kill -TERM $$"}, 10s).exitCode);
}

TEST(RunCommandTest, ACommandPastItsTimeIsKilled)
{
    const auto begin = std::chrono::steady_clock::now();
    // The exec makes sleep itself the process that is killed after 300 ms, and what it printed
    // before that is kept; the 30 s bound only catches a kill that never came.
    const auto result = kelm::platform::runCommand({"/bin/sh", "-c", "echo started; exec sleep 60"}, 300ms);
    EXPECT_FALSE(result.exitCode);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.output, "started\n");
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 30s);
}

TEST(UnitFileWordTest, SystemdReadsBackExactlyTheText)
{
    // Space becomes \x20, % is doubled, both quote marks become hex escapes and a backslash is
    // doubled; valid UTF-8 passes unchanged, while a newline, a tab or bytes that are not valid
    // UTF-8 give no word at all.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/opt/kelm", "/opt/kelm"},
        {"/srv/KELM 100% $HOME", "/srv/KELM\\x20100%%\\x20$HOME"},
        {"/a\"b'c\\d", "/a\\x22b\\x27c\\\\d"},
        {"/caf\xC3\xA9", "/caf\xC3\xA9"},
        {"/a\nExecStartPre=/bin/false", std::nullopt},
        {"/tab\there", std::nullopt},
        {"/latin1-\xE9", std::nullopt},
        {"/overlong-\xC0\xAF", std::nullopt},
    };
    for (const auto& [text, word] : cases)
        EXPECT_EQ(kelm::platform::unitFileWord(text), word) << text;

    // Between quotes, where systemd takes no C escape (ReadWritePaths=).
    const std::pair<std::string, std::optional<std::string>> quoted[] = {
        {"/srv/KELM 100% $HOME", "/srv/KELM 100%% $HOME"},
        {"/a\"b'c\\d", "/a\\\"b'c\\\\d"},
        {"/a\nReadOnlyPaths=/", std::nullopt},
        {"/latin1-\xE9", std::nullopt},
    };
    for (const auto& [text, inQuotes] : quoted)
        EXPECT_EQ(kelm::platform::unitFileQuotedText(text), inQuotes) << text;
}

// As systemd 252 loads ExecStart=: a quote or a backslash, however escaped, makes the unit
// "bad-setting".
TEST(UnitFileWordTest, SystemdTakesNoQuoteBackslashOrControlCharacterInAProgramPath)
{
    // Spaces, % and $ are accepted in a program path; any quote, backslash, tab, DEL or invalid
    // UTF-8 refuses it.
    const std::pair<std::string, bool> cases[] = {
        {"/opt/kelm", true},      {"/srv/KELM 100% $HOME", true}, {"/caf\xC3\xA9", true}, {"/srv/it's", false},
        {"/srv/\"kelm\"", false}, {"/srv/back\\slash", false},    {"/tab\there", false},  {"/del\x7F", false},
        {"/latin1-\xE9", false},
    };
    for (const auto& [path, taken] : cases)
        EXPECT_EQ(kelm::platform::systemdTakesExecutablePath(path), taken) << path;
}

// Not being root, or the run-systemd directory being absent, is decided without running systemctl
// at all.
TEST_F(ServiceManagerTest, TheManagerOpensForRootWhileSystemdRuns)
{
    EXPECT_EQ(manager(true).access(), ServiceManager::Access::Granted);
    EXPECT_EQ(manager(false).access(), ServiceManager::Access::NotRoot);
    fs::remove(dir() / "run-systemd");
    EXPECT_EQ(manager(true).access(), ServiceManager::Access::NoServiceManager);
    EXPECT_TRUE(fake->calls().empty());
}

// A first create checks that the unit is unknown, writes the file with mode 0644, reloads, checks
// that systemd loaded it, then enables it. Once the file is in the units directory, both
// registered() and create() answer without any systemctl call, and the file is kept as it was.
TEST_F(ServiceManagerTest, CreateWritesReloadsAndEnablesButNeverReplacesAUnit)
{
    const auto services = manager();
    EXPECT_EQ(services.registered(kUnit), false);
    ASSERT_TRUE(services.create(kUnit, "[Service]\nExecStart=/opt/kelm/tallysvc\n"));
    EXPECT_EQ(kelm::test::readFile(services.unitPath(kUnit)), "[Service]\nExecStart=/opt/kelm/tallysvc\n");
    struct stat st {};
    ASSERT_EQ(::stat(services.unitPath(kUnit).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // The second LoadState query comes only after daemon-reload, so it reads what systemd made of
    // the new file.
    EXPECT_EQ(fake->calls(),
              (std::vector<std::string>{"show --property=LoadState --value " + kUnit, "daemon-reload",
                                        "show --property=LoadState --value " + kUnit, "enable --quiet " + kUnit}));

    fake->clearCalls();
    EXPECT_EQ(services.registered(kUnit), true);
    EXPECT_FALSE(services.create(kUnit, "[Service]\nExecStart=/elsewhere/tallysvc\n"));
    EXPECT_EQ(kelm::test::readFile(services.unitPath(kUnit)), "[Service]\nExecStart=/opt/kelm/tallysvc\n");
    EXPECT_TRUE(fake->calls().empty());
}

// A unit that systemd did not load, or that is not enabled, would pass for registered from now on
// and never start.
TEST_F(ServiceManagerTest, AUnitThatSystemdDidNotTakeIsNotLeftBehind)
{
    struct Case {
        const char* fault;
        std::function<void()> arrange;
        const char* why;
    };
    // Each case makes one step of create fail; create must return false with the given reason,
    // take the unit file away again, and leave registered() false.
    const Case cases[] = {
        {"reload fails", [&] { fake->fail("daemon-reload", "Failed to reload daemon: Access denied"); },
         "systemctl: Failed to reload daemon: Access denied"},
        {"not loaded", [&] { fake->setLoadStateAfterReload("bad-setting"); }, "systemd did not load it: bad-setting"},
        {"load state unreadable", [&] { fake->setLoadStateAfterReload(""); }, "systemctl printed nothing"},
        {"enable fails", [&] { fake->fail("enable"); }, "systemctl printed nothing, exit status 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // The fake's control files from the previous case are removed first, so only this case's
        // fault is in force.
        for (const char* file : {"fail-daemon-reload", "fail-enable", "loadstate-after-reload"})
            fs::remove(dir() / "fake" / file);
        c.arrange();
        const auto services = manager();
        std::string why;
        EXPECT_FALSE(services.create(kUnit, "[Service]\n", &why));
        EXPECT_EQ(why, c.why);
        EXPECT_FALSE(fs::exists(services.unitPath(kUnit)));
        fs::remove(dir() / "fake" / "fail-daemon-reload");
        EXPECT_EQ(services.registered(kUnit), false);
    }
}

TEST_F(ServiceManagerTest, RegisteredAsksSystemdForUnitsFromElsewhere)
{
    struct Case {
        const char* loadState;
        std::optional<bool> registered;
        const char* why; // "" when systemctl answered
    };
    // Loaded and masked both count as registered and not-found does not; an empty or unexpected
    // answer gives no answer at all, with the reason quoting what systemctl printed.
    const Case cases[] = {
        {"loaded", true, ""},
        {"masked", true, ""},
        {"not-found", false, ""},
        {"", std::nullopt, "systemctl printed nothing"},
        {"Failed to connect to bus", std::nullopt, "systemctl answered \"Failed to connect to bus\""},
    };
    for (const auto& c : cases) {
        fake->setLoadState(c.loadState);
        std::string why;
        EXPECT_EQ(manager().registered(kUnit, &why), c.registered) << c.loadState;
        EXPECT_EQ(why, c.why) << c.loadState;
    }
    // When show itself fails, the reason is "systemctl: " followed by what it wrote to its error
    // output.
    fake->fail("show", "Failed to connect to bus: No such file or directory");
    std::string why;
    EXPECT_EQ(manager().registered(kUnit, &why), std::nullopt);
    EXPECT_EQ(why, "systemctl: Failed to connect to bus: No such file or directory");
    fs::remove(dir() / "fake" / "fail-show");
    // A hung query ends at the manager's timeout, and the reason names that timeout in
    // milliseconds.
    fake->hang("show");
    EXPECT_EQ(manager(true, 300ms).registered(kUnit, &why), std::nullopt);
    EXPECT_EQ(why, "systemctl did not answer within 300 ms");
}

TEST_F(ServiceManagerTest, OnlyActiveCountsAsRunningAndNoWordIsUnknown)
{
    // Only "active" is Running; every other known word, including "activating" and "deactivating",
    // is NotRunning, and an empty or unexpected answer is Unknown.
    const std::pair<const char*, ServiceManager::State> cases[] = {
        {"active", ServiceManager::State::Running},
        {"activating", ServiceManager::State::NotRunning},
        {"deactivating", ServiceManager::State::NotRunning},
        {"inactive", ServiceManager::State::NotRunning},
        {"failed", ServiceManager::State::NotRunning},
        {"", ServiceManager::State::Unknown},
        {"Failed to connect to bus: No such file or directory", ServiceManager::State::Unknown},
    };
    for (const auto& [word, state] : cases) {
        fake->setState(word);
        EXPECT_EQ(manager().state(kUnit), state) << word;
    }
    std::string why;
    // The 200-character answer ends in a control character; the reason quotes only its first 80
    // characters followed by "...".
    fake->setState(std::string(200, 'x') + "\x01");
    EXPECT_EQ(manager().state(kUnit, &why), ServiceManager::State::Unknown);
    EXPECT_EQ(why, "systemctl answered \"" + std::string(80, 'x') + "...\", exit status 1") << "cut short";
    fake->hang("is-active");
    EXPECT_EQ(manager(true, 300ms).state(kUnit, &why), ServiceManager::State::Unknown);
    EXPECT_EQ(why, "systemctl did not answer within 300 ms");
}

TEST_F(ServiceManagerTest, StartAndStopDoNotWait)
{
    // Both start and stop pass --no-block, so neither waits for systemd to finish the job.
    manager().start(kUnit);
    manager().stop(kUnit);
    EXPECT_EQ(fake->calls(), (std::vector<std::string>{"start --no-block " + kUnit, "stop --no-block " + kUnit}));
}

// systemctl runs for root: what the caller set (a pager, SYSTEMD_* switches) never reaches it, and
// it never stops to ask for a password (the fake refuses a call without both switches).
TEST_F(ServiceManagerTest, SystemctlGetsNoneOfTheCallersEnvironment)
{
    // PATH is saved so it can be restored once the poisoned environment has been tried.
    const std::string path = ::getenv("PATH") ? ::getenv("PATH") : "";
    ASSERT_EQ(::setenv("SYSTEMD_PAGER", "/tmp/evil", 1), 0);
    ASSERT_EQ(::setenv("PATH", "/tmp/evil:/usr/bin:/bin", 1), 0);
    // The call runs while the poisoned variables are set; they are restored right after, before
    // any assertion can end the test early.
    const auto state = manager().state(kUnit);
    ::unsetenv("SYSTEMD_PAGER");
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(state, ServiceManager::State::NotRunning);
    EXPECT_EQ(fake->calls(), std::vector<std::string>{"is-active " + kUnit});
    std::string environment = fake->environment();
    // The shell that runs the fake adds its working directory.
    environment = std::regex_replace(environment, std::regex("(^|\n)PWD=[^\n]*"), "");
    // The child gets exactly these two variables, a fixed PATH and LANG=C, and nothing from the
    // caller.
    EXPECT_EQ(environment, "LANG=C\nPATH=/usr/sbin:/usr/bin:/sbin:/bin\n");
}

// The description goes into a drop-in as an Environment= line with spaces written as \x20,
// followed by one daemon-reload; a failing reload makes setDescription return false.
TEST_F(ServiceManagerTest, DescriptionGoesIntoADropIn)
{
    const auto services = manager();
    ASSERT_TRUE(services.setDescription(kUnit, "Metering On Local Calls"));
    EXPECT_NE(kelm::test::readFile(services.descriptionPath(kUnit))
                  .find("\n[Service]\nEnvironment=SERVICE_DESCRIPTION=Metering\\x20On\\x20Local\\x20Calls\n"),
              std::string::npos);
    EXPECT_EQ(fake->calls(), std::vector<std::string>{"daemon-reload"});

    fake->fail("daemon-reload");
    EXPECT_FALSE(services.setDescription(kUnit, "Metering"));
}

} // namespace
