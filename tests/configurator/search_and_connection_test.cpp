// Autodetect and TestConnection through the dialog's logic against simulated PBXs on loopback
// addresses of the test's own network namespace; reverse names from a hosts file of its own.
#include "configurator/tallyconf_dlg.h"
#include "fake_dialog_view.h"
#include "tests/config/record_fixture.h"
#include "tests/pbxsim/pbxsim_harness.h"
#include "tests/support/file_text.h"
#include "tests/support/private_hosts_file.h"
#include "tests/support/refused_receive_timeout.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <thread>

namespace kelm::test {
namespace {

namespace fs = std::filesystem;
using platform::ServiceManager;
using Clock = std::chrono::steady_clock;

// The dialog's texts are compared verbatim, spacing and punctuation included.
const std::string kMustSave = "You must save the configuration file before running connection test.";
const std::string kNoResponse = "No response from target ZEB,please check the IP or Hostname.";
const std::string kWrongPassword = "Wrong password!.";

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // The search resumes one character past each match, so overlapping matches count: "aa" in
    // "aaa" gives 2.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class SearchAndConnectionTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // The trailing slash is needed because files are named by plain concatenation, as
        // programDir + "KELM.conf".
        programDir = (dir() / "kelm").string() + "/";
        fs::create_directories(dir() / "kelm");
    }

    // KELM.conf as an earlier session saved it.
    void saveFile(const std::string& host, const std::string& password, const std::string& release = "R1.0")
    {
        // The file is written through a separate service with its own log and message box, so the
        // dialog opened later reads it from disk as a fresh start would.
        kelm::testing::RecordingMessageBox none;
        CKelmDebugLog otherLog(programDir);
        CKelmService other(programDir, otherLog, none);
        other.loadConfiguration();
        other.settings.zeb.hostName = host;
        other.settings.zeb.adminPassword = password;
        other.settings.versions.corvane = release;
        other.settings.zeb.timeout = 1; // the probe's three rounds in a second
        // An ASSERT here ends only this helper, not the calling test.
        ASSERT_EQ(other.WriteConfiguration(), kelm::ConfigurationFile::SaveResult::Saved);
    }

    // The dialog as tallyconf opens it; not root, so no service manager is asked.
    CtallyconfDlg& open(PbxSearchSettings search = {})
    {
        // The log and the record live in the fixture because the dialog keeps references to them,
        // to the view and to the service manager.
        log = std::make_unique<CKelmDebugLog>(programDir);
        record = std::make_unique<CKelmService>(programDir, *log, errors);
        const auto loaded = record->loadConfiguration();
        dialog = std::make_unique<CtallyconfDlg>(*record, loaded, view, services, std::move(search));
        // DoModal reaches the fake's runModal, which returns at once when no session is set,
        // leaving the initialized dialog for the test to drive through its handlers.
        dialog->DoModal();
        return *dialog;
    }

    std::string conf() const { return readFile(programDir + "KELM.conf"); }
    std::string trace() const { return readFile(programDir + "LOG.txt"); }
    // The line must stand between two CRLFs, so a mere prefix or a longer line does not count as a
    // match.
    bool has(const std::string& line) const { return conf().find("\r\n" + line + "\r\n") != std::string::npos; }
    // Each long work ran with the wait cursor and every control locked, and left neither behind.
    void expectWorkedLocked(std::size_t works) const
    {
        // Each entry records the lock and the wait-cursor depth at the moment runInBackground was
        // called, so a depth of 1 means exactly one wait cursor was begun before the work started.
        ASSERT_EQ(view.works.size(), works);
        for (const auto& seen : view.works) {
            EXPECT_TRUE(seen.locked);
            EXPECT_EQ(seen.waitCursor, 1);
        }
        EXPECT_FALSE(view.locked);
        EXPECT_EQ(view.waitCursor, 0);
    }

    std::string programDir;
    ServiceManager services{"/nonexistent/systemctl", "/nonexistent/units", "/nonexistent/run", false};
    kelm::testing::RecordingMessageBox errors;
    FakeDialogView view;
    std::unique_ptr<CKelmDebugLog> log;
    std::unique_ptr<CKelmService> record;
    std::unique_ptr<CtallyconfDlg> dialog;
};

TEST_F(SearchAndConnectionTest, NoPbxAnswersTheSearchAndNothingChanges)
{
    saveFile("pbx", "secret");
    open();
    const auto report = view.report;
    const auto start = Clock::now();
    dialog->OnBnClickedAutodetect();
    const auto took = Clock::now() - start;
    // With no answer the search runs its default passes to the end, at least three seconds and
    // under four and a half.
    EXPECT_GE(took, 3000ms);
    EXPECT_LT(took, 4500ms);
    EXPECT_TRUE(view.hostEntries.empty());
    EXPECT_EQ(view.host, "pbx");
    EXPECT_EQ(record->settings.zeb.hostName, "pbx");
    EXPECT_EQ(view.report, report);
    EXPECT_FALSE(dialog->unsavedChanges());
    // This trace line appears only when the receive timeout cannot be set, which is not the case
    // here.
    EXPECT_EQ(trace().find("Set detect Socket timwout"), std::string::npos);
    expectWorkedLocked(1);
}

TEST_F(SearchAndConnectionTest, OnePbxAnsweringSixTimesBecomesTheOneSelectedEntry)
{
    saveFile("pbx", "secret", "R7.0");
    ASSERT_TRUE(withHostsFile("127.0.0.2 pbx-one\n", [&] {
        RunningPbx pbx({}, "127.0.0.2");
        open();
        dialog->OnBnClickedAutodetect();
        // Six answers in one search still make a single list entry.
        EXPECT_EQ(occurrences(pbx.output(), " answered\n"), 6u);
    }));
    EXPECT_EQ(view.hostEntries, std::vector<std::string>{"pbx-one"});
    EXPECT_EQ(view.hostSelected, 0);
    EXPECT_EQ(view.host, "pbx-one");
    EXPECT_EQ(record->settings.zeb.hostName, "pbx-one");
    // Not the user's own edit: the flag, the PBX version and the report stay.
    EXPECT_FALSE(dialog->unsavedChanges());
    EXPECT_EQ(record->settings.versions.corvane, "R7.0");
    EXPECT_EQ(view.report[1], "Corvane Version : R7.0");
    expectWorkedLocked(1);
}

TEST_F(SearchAndConnectionTest, TwoPbxsTheFirstInSortOrderWholeInTheListFifteenInTheFile)
{
    const std::string longName = "a-name-longer-than-15.example";
    saveFile("pbx", "secret");
    ASSERT_TRUE(withHostsFile("127.0.0.2 zz-pbx\n127.0.0.3 " + longName + "\n", [&] {
        RunningPbx second({}, "127.0.0.2");
        RunningPbx first({}, "127.0.0.3");
        open();
        dialog->OnBnClickedAutodetect();
    }));
    EXPECT_EQ(view.hostEntries, (std::vector<std::string>{longName, "zz-pbx"}));
    EXPECT_EQ(view.hostSelected, 0);
    EXPECT_EQ(view.host, longName);
    // The list keeps the whole 29-character name while the record keeps 15 characters,
    // "a-name-longer-t".
    EXPECT_EQ(record->settings.zeb.hostName, longName.substr(0, 15));
    dialog->OnBnClickedSave();
    EXPECT_TRUE(has("ZEB_IP_HOSTNAME=" + longName.substr(0, 15)));
}

TEST_F(SearchAndConnectionTest, RepeatedSearchesAddNoDuplicateAndSelectTheFirstEntryWhereverItCameFrom)
{
    PbxSearchSettings quick;
    quick.quietEnd = 300ms;
    saveFile("pbx", "secret");
    ASSERT_TRUE(withHostsFile("127.0.0.2 pbx-a\n127.0.0.3 pbx-b\n", [&] {
        open(quick);
        {
            // The inner scope ends this PBX, so pbx-a is silent during the second search.
            RunningPbx a({}, "127.0.0.2");
            dialog->OnBnClickedAutodetect();
        }
        // Typing sets the unsaved flag and replaces the host text. The second search then finds
        // only pbx-b, yet the host becomes pbx-a, the first list entry, kept from the first
        // search.
        view.typeHostName("typed");
        RunningPbx b({}, "127.0.0.3");
        dialog->OnBnClickedAutodetect(); // pbx-a is off now
        EXPECT_EQ(view.host, "pbx-a");
        RunningPbx a({}, "127.0.0.2");
        dialog->OnBnClickedAutodetect();
    }));
    // pbx-a answering again in the third search adds no second entry.
    EXPECT_EQ(view.hostEntries, (std::vector<std::string>{"pbx-a", "pbx-b"}));
    EXPECT_EQ(view.host, "pbx-a");
    EXPECT_EQ(record->settings.zeb.hostName, "pbx-a");
    EXPECT_TRUE(dialog->unsavedChanges()) << "the typing set it; the searches leave it";
}

TEST_F(SearchAndConnectionTest, APbxThatKeepsSendingStillLetsTheSearchEnd)
{
    PbxSearchSettings bounded; // a pass of one second at most, so that three take three
    bounded.passLimit = 1000ms;
    saveFile("pbx", "secret");
    // With --keep-sending 50 the simulated PBX goes on sending, so each pass ends only by
    // passLimit.
    RunningPbx pbx({"--keep-sending", "50"}, "127.0.0.2");
    open(bounded);
    const auto start = Clock::now();
    dialog->OnBnClickedAutodetect();
    // About three seconds; passes on the default limit would take fifteen, and unlimited ones never end.
    EXPECT_LT(Clock::now() - start, 3 * PbxSearchSettings().passLimit / 2);
    // No hosts file is in place, so the entry is the bare address.
    EXPECT_EQ(view.hostEntries, std::vector<std::string>{"127.0.0.2"});
    EXPECT_EQ(record->settings.zeb.hostName, "127.0.0.2");
}

TEST_F(SearchAndConnectionTest, AReceiveTimeoutThatCannotBeSetIsTracedAndTheSearchStillEnds)
{
    saveFile("pbx", "secret");
    RunningPbx pbx({}, "127.0.0.2");
    open();
    Clock::duration took{};
    // The refusal applies only to the thread that asks for it, so the search runs on a thread of
    // its own. The fake view runs the long work on the caller's thread, and that work meets the
    // refusal too.
    std::thread refused([&] {
        ASSERT_TRUE(refuseReceiveTimeoutsOnThisThread());
        const auto start = Clock::now();
        dialog->OnBnClickedAutodetect();
        took = Clock::now() - start;
    });
    refused.join();
    EXPECT_LT(took, 4500ms);
    EXPECT_EQ(view.host, "127.0.0.2");
    // The failure is traced exactly once, with the search still ending in time and still finding
    // the PBX.
    EXPECT_EQ(
        occurrences(trace(), " DEBUG[1] DEBUG CtallyconfDlg::OnBnClickedAutodetect Set detect Socket timwout.\r\n"), 1u)
        << trace();
}

TEST_F(SearchAndConnectionTest, TheConnectionTestUsesTheSavedHostNotTheDetectedOne)
{
    saveFile("127.0.0.3", "secret");
    RunningPbx detected({}, "127.0.0.2");
    RunningPbx saved({"--release", "saved-one"}, "127.0.0.3");
    PbxSearchSettings quick;
    quick.quietEnd = 300ms;
    open(quick);
    dialog->OnBnClickedAutodetect();
    ASSERT_EQ(view.host, "127.0.0.2");
    dialog->OnBnClickedTestconnection();
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.report[1], "Corvane Version : saved-one");
    EXPECT_FALSE(detected.saw(" login ", 0ms));
}

TEST_F(SearchAndConnectionTest, PbxOffGivesTheFailureLinesAndTheNoResponseMessage)
{
    saveFile("127.0.0.2", "secret", "R1.0");
    RunningPbx pbx({"--no-udp-answer"}, "127.0.0.2");
    open();
    const auto start = Clock::now();
    dialog->OnBnClickedTestconnection();
    EXPECT_GE(Clock::now() - start, 900ms); // three rounds of a third of ZEB_TIMEOUT
    // The report is kept sorted; on failure the PBX line reads "Login Unsuccessfully : unknown"
    // instead of a version.
    EXPECT_EQ(view.report, (std::vector<std::string>{"Configuration Application Version : 1.2.0",
                                                     "Corvane Login Unsuccessfully : unknown",
                                                     "Tessaline Application Version : 1.2.0"}));
    EXPECT_EQ(view.messageTexts(), std::vector<std::string>{kNoResponse});
    EXPECT_EQ(view.messages[0].caption, "KELM configuration");
    // Without a UDP answer no login is tried.
    EXPECT_FALSE(pbx.saw(" login", 0ms));
    expectWorkedLocked(1);
}

TEST_F(SearchAndConnectionTest, WrongPasswordGivesTheFailureLinesAndNoLogout)
{
    saveFile("127.0.0.2", "not-the-password");
    RunningPbx pbx({}, "127.0.0.2");
    open();
    dialog->OnBnClickedTestconnection();
    EXPECT_EQ(view.messageTexts(), std::vector<std::string>{kWrongPassword});
    EXPECT_EQ(view.report[1], "Corvane Login Unsuccessfully : unknown");
    EXPECT_TRUE(pbx.saw(" login refused"));
    // After a refused login there is no logout either.
    EXPECT_FALSE(pbx.saw(" logout", 0ms));
}

TEST_F(SearchAndConnectionTest, SuccessShowsTheReleaseAndTheNextSaveWritesItWithTheVersions)
{
    // Percent signs in the release must come back unchanged in the report and later in the file.
    const std::string release = "R9.9 100% sim %s";
    saveFile("127.0.0.2", "secret", "R1.0");
    RunningPbx pbx({"--release", release}, "127.0.0.2");
    open();
    const std::string before = conf();
    dialog->OnBnClickedTestconnection();
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.report,
              (std::vector<std::string>{"Configuration Application Version : 1.2.0", "Corvane Version : " + release,
                                        "Tessaline Application Version : 1.2.0"}));
    EXPECT_FALSE(dialog->unsavedChanges());
    // The connection test alone writes nothing; the release reaches the file only with the next
    // Save.
    EXPECT_EQ(conf(), before) << "the test writes nothing";
    // The steps in their order, logged out at the end.
    const std::string events = pbx.output();
    const auto login = events.find(" login session=");
    const auto properties = events.find(" properties session=");
    const auto users = events.find(" users session=");
    const auto logout = events.find(" logout session=");
    ASSERT_NE(logout, std::string::npos) << events;
    // The session steps must appear in this order in the PBX's output: login, properties, users,
    // logout.
    EXPECT_TRUE(login < properties && properties < users && users < logout) << events;

    dialog->OnBnClickedSave();
    EXPECT_TRUE(has("Corvane Version : " + release));
    EXPECT_TRUE(has("KELM version: 1.2.0"));
    EXPECT_TRUE(has("Configuration application version: 1.2.0"));
}

TEST_F(SearchAndConnectionTest, AnUnsavedHostNameIsRefusedWithTheReportUnchangedAndUnknownSavedLater)
{
    saveFile("127.0.0.2", "secret", "R1.0");
    RunningPbx pbx({}, "127.0.0.2");
    open();
    // Changing the password marks the dialog unsaved, so the test is refused before any long work
    // starts or any probe reaches the PBX.
    view.typePassword("changed");
    const auto report = view.report;
    dialog->OnBnClickedTestconnection();
    EXPECT_EQ(view.messageTexts(), std::vector<std::string>{kMustSave});
    EXPECT_EQ(view.report, report);
    EXPECT_TRUE(view.works.empty());
    EXPECT_FALSE(pbx.saw(" probe ", 0ms));

    // Typing the same host that is already saved still counts as an unsaved edit, so the test is
    // refused a second time.
    view.typeHostName("127.0.0.2");
    dialog->OnBnClickedTestconnection();
    EXPECT_EQ(view.messageTexts(), (std::vector<std::string>{kMustSave, kMustSave}));
    // Without a successful test, Save writes unknown for both the PBX release and the KELM
    // version.
    dialog->OnBnClickedSave();
    EXPECT_TRUE(has("Corvane Version : unknown"));
    EXPECT_TRUE(has("KELM version: unknown")) << "refused before the versions are set";
}

} // namespace
} // namespace kelm::test
