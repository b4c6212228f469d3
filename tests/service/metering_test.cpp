// tallysvc against the simulated PBX, each test in a network namespace of its own, with 1-second
// periods. Every test ends by checking the collector files against the calls the PBX made.
#include "store/xml_document.h"
#include "tests/service/service_rig.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/fresh_program_dir.h"
#include "tests/support/permissive_umask.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using kelm::test::exitedWith;
using kelm::test::RunningPbx;
using kelm::test::ServiceRig;
using kelm::test::ServiceSettings;
namespace fs = std::filesystem;

// The service traces this text after the start's failed login and after a tick's failed login,
// each under its own prefix, so the tests join that prefix to it.
const std::string kLoginFailed = "Login target ZEB unsuccessfully,if target IP exist,please check your password!";

// Polls every 100 ms until the collector holds at least count tickets, and returns false if the
// time-out passes first.
bool waitForTickets(const ServiceRig& rig, std::size_t count, std::chrono::milliseconds timeout = 30s)
{
    return kelm::test::waitUntil([&] { return rig.tickets() >= count; }, timeout, 100ms);
}

// Checks the collector files against the calls the PBX made, and prints the audit on any failure.
void expectClean(const ServiceRig& rig, const RunningPbx& pbx, std::size_t atLeast)
{
    const auto audit = rig.audit(pbx);
    EXPECT_TRUE(audit.clean()) << audit;
    EXPECT_GE(audit.tickets, atLeast) << audit;
}

TEST(ServiceTest, StartedFromAShellItExitsAtOnceHavingReadAndWrittenNothing)
{
    kelm::test::TempDir temp;
    const fs::path programDir = kelm::test::freshProgramDirectory(temp / "kelm", {KELM_PATH_tallysvc});
    // Runs the binary as a plain child with its output going to a file, not through the rig. The
    // test then expects exit 0 within 10 s, no output at all, and a program directory holding only
    // the binary.
    kelm::test::ChildProcess shell(
        kelm::test::ProcessSpec({(programDir / "tallysvc").string()}).env("NOTIFY_SOCKET").outputTo(temp / "output"));
    EXPECT_EQ(shell.waitFor(10s), exitedWith(0));
    EXPECT_EQ(kelm::test::readFile(temp / "output"), "");
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(programDir))
        files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{"tallysvc"}) << "no KELM.conf, no trace log, no collector file";
}

// lstat reports a link itself rather than its target. The mask keeps the permission, set-id and
// sticky bits. A missing file gives 0, which matches no expected mode.
mode_t modeOf(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(ServiceTest, StartWithoutConfigurationRunsOnDefaultsAndStopsCleanly)
{
    ServiceRig rig;
    {
        // The modes are the service's own, not what a lax umask would leave of them.
        const kelm::test::PermissiveUmask umask;
        rig.start();
    }
    // The service traces this level-1 line when KELM.conf has no settings.
    EXPECT_TRUE(rig.traced("DEBUG[1] CKelmService::Initialization : no customer configuration data."));
    struct stat st {};
    // The start creates KELM.conf empty and writes no defaults into it.
    ASSERT_EQ(::stat((rig.programDir() / "KELM.conf").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // The configuration is owner-only, while the trace log and the collector are also readable by
    // the group.
    EXPECT_EQ(modeOf(rig.programDir() / "KELM.conf"), 0600u);
    EXPECT_EQ(modeOf(rig.programDir() / "LOG.txt"), 0640u);
    EXPECT_EQ(modeOf(rig.programDir() / "TicketCollector.xml"), 0640u);
    // A collector with no tickets is written at once, as an empty list element.
    EXPECT_EQ(kelm::test::readFile(rig.programDir() / "TicketCollector.xml"),
              "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<CallAccountingList subscriber=\"all\"/>\n");

    // The first health text follows READY=1 at once; a stop that came between them would rightly
    // leave it out.
    const std::string health = "STATUS=waiting for the PBX to answer its probe, not logged in, 0 tickets in the "
                               "collector file, no call log fetched yet";
    // The stop is sent only once this health text is out, so the full sequence checked below is
    // fixed.
    ASSERT_TRUE(kelm::test::waitUntil(
        [&] {
            const auto messages = rig.notifications();
            return std::find(messages.begin(), messages.end(), health) != messages.end();
        },
        10s));
    EXPECT_EQ(rig.stop(), exitedWith(0));
    // Exactly these four, in order: nothing between start pending and READY=1, and one stop
    // message last.
    EXPECT_EQ(rig.notifications(), (std::vector<std::string>{"STATUS=start pending", "READY=1\nSTATUS=running", health,
                                                             "STOPPING=1\nSTATUS=stopped"}));
}

// As root from a directory that someone else can change, it would follow their links and write
// their files: it refuses before it reads or creates anything there.
TEST(ServiceTest, AsRootItRefusesToRunFromADirectoryOthersCanChange)
{
    // Without root the directory checks do not apply, so the test is skipped.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, as the service runs";
    // Each case spoils one thing the service checks, and problem is the text expected after the
    // path of the program directory's parent.
    struct Case {
        const char* name;
        void (*spoil)(const fs::path& programDir);
        const char* problem; // after the program directory's parent
    };
    const Case cases[] = {
        {"group-writable", [](const fs::path& d) { fs::permissions(d, fs::perms::group_write, fs::perm_options::add); },
         "/kelm is writable by its group"},
        {"a user's", [](const fs::path& d) { ASSERT_EQ(::chown(d.c_str(), 1000, 1000), 0); }, "/kelm is owned by"},
        {"below a directory others can write",
         [](const fs::path& d) { fs::permissions(d.parent_path(), fs::perms::others_write, fs::perm_options::add); },
         " is writable by others"},
        {"tallysvc writable by its group",
         [](const fs::path& d) { fs::permissions(d / "tallysvc", fs::perms::group_write, fs::perm_options::add); },
         "/kelm/tallysvc is writable by its group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh rig, so a spoiled directory never carries into the next case.
        ServiceRig rig;
        c.spoil(rig.programDir());
        rig.start(false);
        // ended gives no value if the process is still running after 30 s.
        const auto status = rig.ended(30s);
        ASSERT_TRUE(status.has_value()) << "still running";
        EXPECT_FALSE(status->success()) << *status;
        // For a parent /p, the first case expects "tallysvc does not start: /p/kelm is writable by
        // its group". The third case starts with just a space, because the directory that others
        // can write is the parent itself.
        const std::string why = "tallysvc does not start: " + rig.programDir().parent_path().string() + c.problem;
        EXPECT_NE(rig.output().find(why), std::string::npos) << rig.output();
        const auto messages = rig.notifications();
        // Only two notifications: start pending, then the refusal as a status. READY=1 never
        // comes.
        ASSERT_EQ(messages.size(), 2u) << ::testing::PrintToString(messages);
        EXPECT_EQ(messages[0], "STATUS=start pending");
        EXPECT_TRUE(messages[1].starts_with("STATUS=" + why)) << messages[1];
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(rig.programDir()))
            files.push_back(entry.path().filename());
        // Nothing was read from the program directory or created in it.
        EXPECT_EQ(files, std::vector<std::string>{"tallysvc"}) << "no KELM.conf, no trace log, no collector file";
    }
}

// Someone who could put a link into the program directory would have root write, or read,
// whatever it points at: none of the service's files is opened through a link.
TEST(ServiceTest, LinksPlantedAsItsFilesAreNeverFollowed)
{
    ServiceRig rig;
    const fs::path elsewhere = rig.programDir().parent_path() / "elsewhere";
    fs::create_directory(elsewhere);
    // These contents differ from what the service writes, so any write through a link would show.
    const std::string foreignConf = "[ZEB]\r\nZEB_HOST_NAME = 10.1.2.3\r\n";
    const std::string foreignList = "<?xml version=\"1.0\"?>\n<CallAccountingList subscriber=\"all\"/>\n";
    kelm::test::writeFile(elsewhere / "conf", foreignConf);
    kelm::test::writeFile(elsewhere / "list", foreignList);
    fs::create_symlink(elsewhere / "conf", rig.programDir() / "KELM.conf");
    fs::create_symlink(elsewhere / "list", rig.programDir() / "TicketCollector.xml");
    rig.start();
    // The service traces each refusal and still runs on the defaults.
    EXPECT_TRUE(rig.traced("KELM.conf is a symbolic link, which is not followed: the defaults apply."));
    EXPECT_TRUE(rig.traced("CKelmMetering::Initialization : collector file is a symbolic link, which is not "
                           "followed; it is left as it is and no ticket is written."));
    EXPECT_EQ(rig.stop(), exitedWith(0));
    // Neither target changed, and both links are still in place.
    EXPECT_EQ(kelm::test::readFile(elsewhere / "conf"), foreignConf);
    EXPECT_EQ(kelm::test::readFile(elsewhere / "list"), foreignList);
    EXPECT_TRUE(fs::is_symlink(rig.programDir() / "KELM.conf"));
    EXPECT_TRUE(fs::is_symlink(rig.programDir() / "TicketCollector.xml"));

    // The trace log cannot tell of its own link: standard error (the journal) does, once.
    fs::rename(rig.programDir() / "LOG.txt", elsewhere / "log");
    const std::string foreignLog = kelm::test::readFile(elsewhere / "log");
    fs::create_symlink(elsewhere / "log", rig.programDir() / "LOG.txt");
    rig.start();
    EXPECT_EQ(rig.stop(), exitedWith(0));
    // Nothing was added to the linked log.
    EXPECT_EQ(kelm::test::readFile(elsewhere / "log"), foreignLog);
    const std::string said = (rig.programDir() / "LOG.txt").string() +
                             " is a symbolic link, which is not followed: nothing is traced while it is there.";
    const std::string output = rig.output();
    EXPECT_NE(output.find(said), std::string::npos) << output;
    // find equal to rfind means the message appears exactly once.
    EXPECT_EQ(output.find(said), output.rfind(said)) << output;
}

TEST(ServiceTest, MetersEveryCallOnceOldestFirstFromASlidingLog)
{
    RunningPbx pbx({"--calls-per-second", "30", "--initial-calls", "60"}); // all within the first window
    ServiceRig rig;
    rig.configure();
    rig.start();
    // Waiting for 400 tickets means calls made after the start are metered too, not only the
    // initial 60.
    ASSERT_TRUE(waitForTickets(rig, 400));
    EXPECT_EQ(rig.stop(), exitedWith(0));
    expectClean(rig, pbx, 400);
    // The audit's count of calls not yet fetched stays under 100.
    EXPECT_LT(rig.audit(pbx).notYetFetched, 100u);

    // Logged in at start, but no fetch before a probe has found the PBX.
    const std::string trace = rig.trace();
    // Each position is that of the line's first occurrence in the trace.
    const auto login = trace.find("ZEB[4] CKelmZebObject::ZebLogin : OK.");
    const auto probe = trace.find("ZEB[4] t_main : Target ZEB test time.");
    const auto found = trace.find("ZEB[2] t_main : Target ZEB exist.");
    const auto fetch = trace.find("DEBUG[4] t_main : Call log update time.");
    EXPECT_LT(login, probe);
    EXPECT_LT(probe, found);
    EXPECT_LT(found, fetch);
    // A missing fetch line gives npos, which the comparison above would let pass, so it is checked
    // here. A missing line among the others fails one of the comparisons.
    EXPECT_NE(fetch, std::string::npos);
    EXPECT_NE(trace.find("DEBUG[4] CKelmService::UnInitialization : close......"), std::string::npos);
    EXPECT_TRUE(pbx.saw(" logout session="));

    bool healthy = false;
    // rfind with position 0 tests for a prefix: some status must start with the healthy text and
    // also name the last fetch.
    for (const auto& m : rig.notifications())
        healthy = healthy || (m.rfind("STATUS=PBX answering, logged in, ", 0) == 0 &&
                              m.find(" tickets in the collector file, last call log fetched ") != std::string::npos);
    EXPECT_TRUE(healthy);
}

TEST(ServiceTest, APbxSwitchedOffIsProbedUntilItAnswersAgain)
{
    RunningPbx pbx({"--calls-per-second", "10", "--initial-calls", "20"});
    ServiceRig rig;
    rig.configure();
    rig.start();
    ASSERT_TRUE(waitForTickets(rig, 25));

    // Each offset is taken before the change: the service may well react before the test looks.
    const auto off = rig.trace().size();
    pbx.control(SIGUSR2, "power off");
    // Going off shows as a re-login that fails and then a probe that times out, each searched from
    // the offset taken before the switch.
    EXPECT_TRUE(rig.traced("DEBUG[4] t_main : ZEB RE login time.", 10s, off));
    EXPECT_TRUE(rig.traced("ZEB[2] CKelmZebObject::ZebLogin : ERROR.", 10s, off));
    EXPECT_TRUE(rig.traced("ZEB[2] t_main : " + kLoginFailed, 10s, off));
    EXPECT_TRUE(rig.traced("ZEB[1] t_main : Connect ZEB time out.Target ZEB does not exist.", 10s, off));

    const auto on = rig.trace().size();
    pbx.control(SIGUSR2, "power on");
    // Once the PBX is back on, the probe finds it and a call-log update follows.
    EXPECT_TRUE(rig.traced("ZEB[2] t_main : Target ZEB exist.", 10s, on));
    EXPECT_TRUE(rig.traced("DEBUG[4] t_main : Call log update.", 10s, on));
    // The count is taken after the PBX is back, and 20 more tickets are then waited for.
    const std::size_t before = rig.tickets();
    ASSERT_TRUE(waitForTickets(rig, before + 20));
    EXPECT_EQ(rig.stop(), exitedWith(0));
    expectClean(rig, pbx, before + 20); // the calls made while it was off are there too
}

TEST(ServiceTest, ALostSessionIsFollowedByANewLogin)
{
    RunningPbx pbx({"--calls-per-second", "10", "--initial-calls", "20"});
    ServiceRig rig;
    rig.configure();
    rig.start();
    ASSERT_TRUE(waitForTickets(rig, 25));
    const auto from = rig.trace().size(); // before: the service may react before the test looks
    pbx.control(SIGUSR1, "expire");
    // After the expiry, the next fetch is refused with a bad session, then a re-login follows and
    // succeeds.
    EXPECT_TRUE(rig.traced("CALLLOG[1] CKelmZebObject::ZebGetCalllog : Bad session ID", 10s, from));
    EXPECT_TRUE(rig.traced("DEBUG[4] t_main : ZEB RE login time.", 10s, from));
    EXPECT_TRUE(rig.traced("ZEB[4] CKelmZebObject::ZebLogin : OK.", 10s, from));
    const std::size_t before = rig.tickets();
    ASSERT_TRUE(waitForTickets(rig, before + 15));
    EXPECT_EQ(rig.stop(), exitedWith(0));
    expectClean(rig, pbx, before + 15);
}

TEST(ServiceTest, AnInterrogateRepeatsTheRunningReportWithTheHealth)
{
    RunningPbx pbx({"--initial-calls", "3"});
    ServiceRig rig;
    rig.configure();
    rig.start();
    ASSERT_TRUE(waitForTickets(rig, 3));
    // The file holds the tickets a moment before the tick reports them: interrogate only once the
    // report is out, or the repeat would rightly carry the text from before the save.
    const auto reported = [&] {
        const auto messages = rig.notifications();
        return std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
            return m.find("STATUS=PBX answering, logged in, 3 tickets in the collector file, ") != std::string::npos;
        });
    };
    ASSERT_TRUE(kelm::test::waitUntil(reported, 5s));
    // Only later messages count, so the READY=1 sent at the start is not mistaken for the answer.
    const auto before = rig.notifications().size();
    rig.interrogate();
    // Ticks send their own status lines meanwhile: the answer is the one that repeats READY=1.
    const auto repeated = [&] {
        const auto messages = rig.notifications();
        return std::any_of(messages.begin() + static_cast<long>(before), messages.end(), [](const std::string& m) {
            return m.rfind("READY=1\nSTATUS=PBX answering, logged in, 3 tickets in the collector file, ", 0) == 0;
        });
    };
    EXPECT_TRUE(kelm::test::waitUntil(repeated, 5s));
    EXPECT_EQ(rig.stop(), exitedWith(0));
}

TEST(ServiceTest, AWrongPasswordCyclesBetweenProbeAndLogin)
{
    // The PBX expects another password, so every login fails.
    RunningPbx pbx({"--password", "other", "--initial-calls", "5"});
    ServiceRig rig;
    rig.configure();
    rig.start();
    // The start's own login fails first.
    EXPECT_TRUE(rig.traced("ZEB[2] CKelmService::StartKelmService : " + kLoginFailed));
    EXPECT_TRUE(kelm::test::waitUntil(
        [&] {
            // Two full cycles within 20 s: the probe finds the PBX, the login fails, and the probe
            // runs again.
            return rig.traceCount("ZEB[2] t_main : Target ZEB exist.") >= 2 &&
                   rig.traceCount("ZEB[2] t_main : " + kLoginFailed) >= 2;
        },
        20s))
        << rig.trace();
    EXPECT_EQ(rig.stop(), exitedWith(0));
    // With no login there is no fetch, so there are no tickets.
    EXPECT_EQ(rig.tickets(), 0u);
}

TEST(ServiceTest, RollsOverIntoBackupsAtASmallLimit)
{
    RunningPbx pbx({"--calls-per-second", "25", "--initial-calls", "30"});
    ServiceRig rig;
    ServiceSettings settings;
    // A limit of 40 tickets per file makes roll-overs frequent at 25 calls per second.
    settings.maxTicket = 40;
    rig.configure(settings);
    {
        // The lax umask is in force during the start, so the 0640 checked below is the service's
        // own mode.
        const kelm::test::PermissiveUmask umask;
        rig.start();
    }
    ASSERT_TRUE(kelm::test::waitUntil(
        [&] { return rig.traceCount("DEBUG[4] CKelmMetering::FileBackup : backup xml file.") >= 3; }, 30s));
    EXPECT_EQ(rig.stop(), exitedWith(0));
    std::size_t backups = 0;
    for (const auto& entry : fs::directory_iterator(rig.programDir())) {
        const std::string name = entry.path().filename().string();
        // This check covers the live collector and every backup alike.
        if (name.rfind("TicketCollector", 0) == 0) {
            EXPECT_EQ(modeOf(entry.path()), 0640u) << name << ": call records are root's and its group's";
        }
        // Only the backups are counted: names with an underscore after the base name.
        if (name.rfind("TicketCollector_", 0) != 0)
            continue;
        ++backups;
        auto loaded = kelm::store::XmlDocument::load(entry.path().string());
        ASSERT_TRUE(loaded.document) << name;
        // Each backup holds at least the limit of tickets.
        EXPECT_GE(loaded.document->countElements("CallAccounting"), 40u) << name;
    }
    EXPECT_GE(backups, 3u);
    // Three backups of at least 40 tickets each give at least 120.
    expectClean(rig, pbx, 120);
}

TEST(ServiceTest, ARestartWritesNoCallTwice)
{
    RunningPbx pbx({"--calls-per-second", "20", "--initial-calls", "30"});
    ServiceRig rig;
    rig.configure();
    rig.start();
    ASSERT_TRUE(waitForTickets(rig, 60));
    EXPECT_EQ(rig.stop(), exitedWith(0));
    // Calls made during the gap must be fetched once after the restart.
    std::this_thread::sleep_for(1500ms); // calls keep coming while it is stopped
    const std::size_t before = rig.tickets();
    rig.start();
    ASSERT_TRUE(waitForTickets(rig, before + 60));
    EXPECT_EQ(rig.stop(), exitedWith(0));
    // The audit covers the tickets of both runs.
    expectClean(rig, pbx, before + 60);
}

TEST(ServiceTest, AStopDuringAProbeWaitsForItThenLogsOut)
{
    // The PBX ignores the probe's datagrams, so each probe runs all its rounds.
    RunningPbx pbx({"--no-udp-answer"});
    ServiceRig rig;
    ServiceSettings settings;
    settings.zebTimeout = 3; // a probe of three rounds of one second
    rig.configure(settings);
    rig.start();
    ASSERT_TRUE(rig.traced("ZEB[4] t_main : Target ZEB test time."));
    // The stop comes while the probe is still in its rounds.
    EXPECT_EQ(rig.stop(), exitedWith(0));
    // Timed from the probe's first datagram as the PBX saw it, not from when the test noticed.
    const auto probed = pbx.timeOf("ignored reason=no-udp-answer");
    ASSERT_TRUE(probed);
    // At least 3 s since the PBX saw the first datagram means the stop waited through all three
    // rounds.
    EXPECT_GE(std::chrono::steady_clock::now() - *probed, 3s) << "the probe was not waited for";
    const std::string trace = rig.trace();
    // The probe's time-out line comes before the close, so the probe ended before the
    // uninitialization.
    EXPECT_LT(trace.find("ZEB[1] t_main : Connect ZEB time out.Target ZEB does not exist."),
              trace.find("DEBUG[4] CKelmService::UnInitialization : close......"));
    EXPECT_NE(trace.find("DEBUG[4] CKelmService::UnInitialization : close......"), std::string::npos);
    EXPECT_TRUE(pbx.saw(" logout session="));
    EXPECT_EQ(rig.notifications().back(), "STOPPING=1\nSTATUS=stopped");
}

TEST(ServiceTest, AStopDuringAFetchWaitsForItsTicketsThenLogsOut)
{
    // The PBX holds each call-log answer for two seconds.
    RunningPbx pbx({"--initial-calls", "5", "--fetch-delay", "2"});
    ServiceRig rig;
    ServiceSettings settings;
    settings.zebTimeout = 5; // longer than the PBX's delay: the fetch succeeds
    rig.configure(settings);
    rig.start();
    // Waits until the PBX has begun delaying a fetch, then stops the service.
    ASSERT_TRUE(pbx.saw(" delay seconds=", 15s));
    EXPECT_EQ(rig.stop(), exitedWith(0));
    // The answer comes two seconds after the PBX began its delay, however late the test noticed.
    EXPECT_GE(std::chrono::steady_clock::now() - *pbx.timeOf(" delay seconds="), 2s) << "the fetch was not waited for";
    const std::string trace = rig.trace();
    // The tickets were written before the close.
    EXPECT_LT(trace.find("DEBUG[4] CKelmMetering::OutputXML: output to XML."),
              trace.find("DEBUG[4] CKelmService::UnInitialization : close......"));
    EXPECT_TRUE(pbx.saw(" logout session="));
    EXPECT_EQ(rig.notifications().back(), "STOPPING=1\nSTATUS=stopped");
    // All five calls reached the collector despite the stop.
    expectClean(rig, pbx, 5);
}

TEST(ServiceTest, AStopDuringTheStartNeverLeavesItReportedRunning)
{
    RunningPbx pbx({"--http-hang"}); // the first login waits its whole time-out
    ServiceRig rig;
    ServiceSettings settings;
    settings.zebTimeout = 2;
    rig.configure(settings);
    rig.start(false);
    // The PBX is holding the login's connection, so the stop arrives during that login.
    ASSERT_TRUE(pbx.saw(" hold peer="));
    EXPECT_EQ(rig.stop(), exitedWith(0));
    const auto messages = rig.notifications();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "STATUS=start pending");
    EXPECT_EQ(messages.back(), "STOPPING=1\nSTATUS=stopped");
    // There is exactly one stop message, and it is the last.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "STOPPING=1\nSTATUS=stopped"), 1);
    // No line from a tick appears at all.
    EXPECT_EQ(rig.traceCount("t_main : "), 0u) << "no tick may run after the stop";
}

TEST(ServiceTest, AKillDuringAStreamOfCallsLosesNothingAndRepeatsNothing)
{
    RunningPbx pbx({"--calls-per-second", "50", "--initial-calls", "50"});
    ServiceRig rig;
    ServiceSettings settings;
    settings.maxTicket = 60; // roll-overs among the kills
    rig.configure(settings);
    // Four kills at different lifetimes, so they land at different points of fetching and saving.
    const std::chrono::milliseconds lifetimes[] = {2300ms, 3100ms, 2700ms, 3500ms};
    for (const auto lifetime : lifetimes) {
        rig.start();
        std::this_thread::sleep_for(lifetime);
        rig.crash();
        // After each kill, every XML file in the directory, backups included, must still load.
        for (const auto& entry : fs::directory_iterator(rig.programDir())) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) {
                EXPECT_EQ(kelm::store::XmlDocument::load(entry.path().string()).status,
                          kelm::store::XmlLoadStatus::Loaded)
                    << name;
            }
        }
    }
    // A last run that is stopped normally.
    rig.start();
    const std::size_t before = rig.tickets();
    ASSERT_TRUE(waitForTickets(rig, before + 50));
    EXPECT_EQ(rig.stop(), exitedWith(0));
    // Across all the runs the audit is clean, with at least 400 tickets.
    expectClean(rig, pbx, 400);
}

TEST(ServiceTest, ATextWithByte233ReadsBackFromTheGbkFile)
{
    // The PBX sends call text that holds a non-ASCII byte.
    RunningPbx pbx({"--non-ascii", "--initial-calls", "3"});
    ServiceRig rig;
    rig.configure();
    rig.start();
    ASSERT_TRUE(waitForTickets(rig, 3));
    EXPECT_EQ(rig.stop(), exitedWith(0));
    const std::string bytes = kelm::test::readFile(rig.programDir() / "TicketCollector.xml");
    // The raw file holds the encoded pair right before the closing tag.
    EXPECT_NE(bytes.find("\xA8\xA6</DirNumber>"), std::string::npos) << "GBK for U+00E9";
    auto loaded = kelm::store::XmlDocument::load((rig.programDir() / "TicketCollector.xml").string());
    ASSERT_TRUE(loaded.document);
    const auto dir = loaded.document->childText(loaded.document->selectFirst("//CallAccounting"), "DirNumber");
    ASSERT_TRUE(dir);
    // Loading turns the pair back into the single byte 0xE9, the last byte of DirNumber.
    EXPECT_EQ(dir->back(), '\xE9');
    expectClean(rig, pbx, 3);
}

} // namespace
