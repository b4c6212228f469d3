// The dialog's handlers against a fake view and the fake systemctl: no display needed.
#include "configurator/service_unit_file.h"
#include "configurator/tallyconf_app.h"
#include "configurator/tallyconf_dlg.h"
#include "fake_dialog_view.h"
#include "shared/configuration/config_template.h"
#include "tests/config/record_fixture.h"
#include "tests/support/fake_systemctl.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kelm::ControlId;
using kelm::CtallyconfDlg;
using kelm::Lamp;
using kelm::platform::ServiceManager;
using kelm::test::FakeDialogView;
using kelm::test::FakeSystemctl;
using kelm::test::readFile;
namespace fs = std::filesystem;

// The unit name used by every systemctl call and by the unit file in the units directory.
const std::string kUnit = "KELM.Service.service";
const std::string kMustSave = "You must save the configuration file before starting KELM service.";
const std::string kEnterValues = "ERROR, Please enter an IP address and a valid password.";

// Each test gets a temporary tree. kelm/ is the program directory and units/ receives the unit
// files written. The lamp table removes run-systemd/ for its no-systemd case, and fake/ holds the
// fake systemctl's state.
class DialogTest : public kelm::test::TempDirTest {
protected:
    void SetUp() override
    {
        programDir = (dir() / "kelm").string() + "/";
        for (const char* sub : {"kelm", "units", "run-systemd", "fake"})
            fs::create_directories(dir() / sub);
        // Built here, only after its directory exists, which is why it is held in an optional.
        fake.emplace(dir() / "fake", dir() / "units");
    }

    // A fresh manager over the fake and the two directories; passing root as false gives the state
    // a non-root tallyconf sees.
    ServiceManager services(bool root = true) const
    {
        return ServiceManager(fake->path(), (dir() / "units").string(), (dir() / "run-systemd").string(), root);
    }

    // The dialog as tallyconf opens it: the record loaded from the program directory.
    CtallyconfDlg& open(bool root = true)
    {
        // Kept in the fixture so it stays alive as long as the dialog built over it. A second
        // open() replaces it together with the log, the record and the dialog.
        manager.emplace(services(root));
        log = std::make_unique<kelm::CKelmDebugLog>(programDir);
        record = std::make_unique<kelm::CKelmService>(programDir, *log, errors);
        const auto loaded = record->loadConfiguration();
        dialog = std::make_unique<CtallyconfDlg>(*record, loaded, view, *manager);
        // DoModal initialises the dialog against the fake view. Host, password, timer, report,
        // lamp and buttons are therefore set by the time open() returns.
        dialog->DoModal();
        return *dialog;
    }

    // KELM.conf as an earlier session of tallyconf saved it.
    void saveFile(const std::string& host, const std::string& password, int timer = 10) const
    {
        // Uses its own record, log and silent box, so the fixture's objects and their message
        // lists stay untouched.
        kelm::testing::RecordingMessageBox none;
        kelm::CKelmDebugLog otherLog(programDir);
        kelm::CKelmService other(programDir, otherLog, none);
        other.loadConfiguration();
        other.settings.zeb.hostName = host;
        other.settings.zeb.adminPassword = password;
        other.settings.callLog.updateTimer = timer;
        ASSERT_EQ(other.WriteConfiguration(), kelm::ConfigurationFile::SaveResult::Saved);
    }

    std::string conf() const { return readFile(programDir + "KELM.conf"); }
    std::string unitPath() const { return (dir() / "units" / kUnit).string(); }
    // Matches a whole line between CRLFs, so has("ZEB_PASSWORD=") holds only for an empty password
    // and not for "ZEB_PASSWORD=abc". The line searched for can never be the file's first.
    bool has(const std::string& line) const { return conf().find("\r\n" + line + "\r\n") != std::string::npos; }
    void expectButtons(bool start, bool stop) const
    {
        EXPECT_EQ(view.isEnabled(ControlId::Start), start);
        EXPECT_EQ(view.isEnabled(ControlId::Stop), stop);
    }

    std::string programDir;
    std::optional<FakeSystemctl> fake;
    std::optional<ServiceManager> manager;
    kelm::testing::RecordingMessageBox errors;
    FakeDialogView view;
    std::unique_ptr<kelm::CKelmDebugLog> log;
    std::unique_ptr<kelm::CKelmService> record;
    std::unique_ptr<CtallyconfDlg> dialog;
};

TEST_F(DialogTest, FirstRunShowsTheDefaultsAndTheFirstSaveWritesTheTemplate)
{
    // The app gets its own manager and box; any error it raised would land in boxes, which must
    // stay empty.
    const auto appServices = services();
    kelm::testing::RecordingMessageBox boxes;
    kelm::CtallyconfApp app(programDir, boxes, appServices);
    // Runs while the dialog is up, inside InitInstance; view.ran shows afterwards that it did.
    view.session = [&] {
        // Starting creates KELM.conf but leaves it empty; only the first save writes the template.
        EXPECT_EQ(conf(), "") << "the start wrote into the file";
        EXPECT_TRUE(fs::exists(programDir + "KELM.conf"));
        EXPECT_EQ(view.host, "unknown");
        EXPECT_EQ(view.password, "");
        EXPECT_EQ(view.timer, "10");
        EXPECT_EQ(view.reportAdds,
                  (std::vector<std::string>{"Corvane Version : unknown", "Tessaline Application Version : unknown",
                                            "Configuration Application Version : unknown"}));
        // reportAdds keeps the order in which lines were added, while report keeps the order
        // shown. "Configuration..." comes first because, after "Co", 'n' sorts before 'r'.
        EXPECT_EQ(view.report.front(), "Configuration Application Version : unknown") << "not sorted";
        EXPECT_TRUE(view.messages.empty());

        view.presenter().OnBnClickedSave();
        // Written in spite of the empty password, then the warning.
        EXPECT_EQ(view.messageTexts(), std::vector<std::string>{kEnterValues});
        EXPECT_EQ(view.messages.front().caption, "KELM configuration");
        EXPECT_FALSE(view.presenter().unsavedChanges());
        view.messages.clear();
        view.presenter().OnBnClickedStart();
        EXPECT_EQ(view.messageTexts(), std::vector<std::string>{kMustSave}) << "the password is empty";
    };
    app.InitInstance(view);
    EXPECT_TRUE(view.ran);

    const std::string saved = conf();
    // The template written by the first save has 63 line breaks.
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 63);
    // The space before '=' in the network log level line is how the template writes it.
    EXPECT_TRUE(has("ZEB_IP_HOSTNAME=unknown") && has("ZEB_PASSWORD=") && has("CALLLOG_UPDATE_TIMER=10") &&
                has("Corvane Version : unknown") && has("KELM_NETWORK_LOG_LEVEL =1"))
        << conf();
    // Start was refused before any systemctl call that would start the unit.
    for (const auto& call : fake->calls())
        EXPECT_FALSE(call.starts_with("start")) << call;
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(DialogTest, HostNameTakesFifteenLatin1CharactersAndRefusesTheRest)
{
    struct Case {
        std::string typed;
        std::string record; // what the record holds afterwards, as Latin-1 bytes
        std::string notice; // part of the notice, "" for none
    };
    // The notice quotes the 15 characters that were kept.
    const std::string cut = "Only the first 15 characters are saved as the host name: \"abcdefghijklmno\".";
    // typed is UTF-8 as the view supplies it, while the record holds Latin-1, so an e with acute
    // accent becomes the single byte shown. A character outside Latin-1 refuses the whole text,
    // and the record keeps what it held. Text past 15 characters is cut, with a notice.
    const Case cases[] = {
        {"abcdefghijklmnopqrst", "abcdefghijklmno", cut},
        {"abcdefghijklmno", "abcdefghijklmno", ""},
        {"pbx-caf\xC3\xA9", "pbx-caf\xE9", ""},
        {"abcdefghijklmno\xE2\x82\xAC", "abcdefghijklmno", cut}, // the euro sign would be the 16th
        {"pbx\xE2\x82\xAC", "before", "cannot hold \"\xE2\x82\xAC\""},
        {"pbx\nZEB_TIMEOUT=1", "before", "control characters"},
        // Saved, they would load back as something else, or change another setting.
        {"pbx ZEB_TIMEOUT", "before", "cannot hold ZEB_TIMEOUT, the name of a setting"},
        {" pbx", "before", "cannot begin with a space, ':' or '='"},
        {"", "", ""},
    };
    saveFile("before", "secret");
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Typing "before" first gives each case the same starting point, so a refused text leaves
        // "before" in the record.
        view.typeHostName("before");
        view.typeHostName(c.typed);
        EXPECT_EQ(record->settings.zeb.hostName, c.record);
        // Every edit of the box counts as a change, even one the record refuses.
        EXPECT_TRUE(dialog->unsavedChanges());
        if (c.notice.empty())
            EXPECT_EQ(view.notice, "");
        else
            EXPECT_NE(view.notice.find(c.notice), std::string::npos) << view.notice;
    }

    // A refused text is not saved, not even the part before the refused character.
    const std::string before = conf();
    view.typeHostName("pbx\xE2\x82\xAC");
    // A save while a refused text is pending shows one message and writes nothing.
    dialog->OnBnClickedSave();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_NE(view.messages[0].text.find("Nothing was saved"), std::string::npos);
    EXPECT_EQ(conf(), before);
    EXPECT_TRUE(dialog->unsavedChanges());

    view.typeHostName("abcdefghijklmnopqrst");
    dialog->OnBnClickedSave();
    EXPECT_TRUE(has("ZEB_IP_HOSTNAME=abcdefghijklmno")) << conf();
    view.typeHostName("pbx-caf\xC3\xA9");
    dialog->OnBnClickedSave();
    // The accented character is written as a single byte.
    EXPECT_TRUE(has("ZEB_IP_HOSTNAME=pbx-caf\xE9")) << "one Latin-1 byte per character";
}

TEST_F(DialogTest, PasswordTakesFifteenLatin1CharactersAndNeverShowsThem)
{
    saveFile("pbx", "secret");
    open();
    // Cut to the first 15 characters.
    view.typePassword("0123456789abcdefghij");
    EXPECT_EQ(record->settings.zeb.adminPassword, "0123456789abcde");
    view.typePassword("pa\xC3\xA9");
    EXPECT_EQ(record->settings.zeb.adminPassword, "pa\xE9");
    EXPECT_EQ(view.notice, "");

    view.typePassword("p\xE2\x82\xACss");
    // The refused entry leaves the previous password in the record.
    EXPECT_EQ(record->settings.zeb.adminPassword, "pa\xE9");
    EXPECT_NE(view.notice.find("password"), std::string::npos);
    EXPECT_EQ(view.notice.find("\xE2\x82\xAC"), std::string::npos) << "the notice shows the password's character";
    // A pasted null character would cut the password short without a word.
    view.typePassword(std::string("ab\0cd", 5));
    EXPECT_EQ(record->settings.zeb.adminPassword, "pa\xE9");
    EXPECT_NE(view.notice.find("null character"), std::string::npos) << view.notice;
    dialog->OnBnClickedSave();
    // This is the encoding of "secret" among the codec's known vectors. With a refused entry
    // pending, the save wrote nothing, so the file keeps the password saveFile stored.
    EXPECT_TRUE(has("ZEB_PASSWORD=nbagabnoagnl")) << "the refused password was saved";

    view.typePassword("pa\xC3\xA9");
    dialog->OnBnClickedSave();
    // Three Latin-1 bytes become six letters.
    EXPECT_TRUE(has("ZEB_PASSWORD=njaefi")) << conf();
    EXPECT_FALSE(dialog->unsavedChanges());
    // A second record reading the file gets the Latin-1 password back.
    kelm::testing::RecordingMessageBox none;
    kelm::CKelmDebugLog otherLog(programDir);
    kelm::CKelmService reread(programDir, otherLog, none);
    reread.loadConfiguration();
    EXPECT_EQ(reread.settings.zeb.adminPassword, "pa\xE9");
}

TEST_F(DialogTest, TimerIsTheNumberInItsFirstNineCharacters)
{
    // The text is cut to nine characters and its leading number is taken, with leading spaces and
    // a sign allowed. "1234567890" gives 123456789. "12" followed by the euro sign stops at that
    // sign and gives 12. Text without a number gives 0.
    const std::pair<std::string, int> cases[] = {
        {"12ab", 12},
        {"abc", 0},
        {"   7", 7},
        {"-5", -5},
        {"1234567890", 123456789},
        {"12\xE2\x82\xAC"
         "4",
         12},
        {"", 0},
    };
    saveFile("pbx", "secret");
    open();
    for (const auto& [text, timer] : cases) {
        view.typeTimer(text);
        EXPECT_EQ(record->settings.callLog.updateTimer, timer) << text;
    }
    // Timer edits go straight into the record without raising the flag.
    EXPECT_FALSE(dialog->unsavedChanges()) << "the timer box does not count as a change";
}

TEST_F(DialogTest, OnlyTheTimerChangedThenStartStartsWithoutASaveRequest)
{
    saveFile("pbx", "secret", 10);
    open();
    EXPECT_EQ(view.lamp, Lamp::NotRunning);
    view.typeTimer("25");
    fake->clearCalls();
    // No save request appears, because the timer edit left the flag clear.
    dialog->OnBnClickedStart();
    EXPECT_TRUE(view.messages.empty());
    // Starts without waiting for the unit, and no other systemctl call follows.
    EXPECT_EQ(fake->calls(), std::vector<std::string>{"start --no-block " + kUnit});
    EXPECT_EQ(view.lamp, Lamp::Running);
    expectButtons(false, true);
    // The running service reads the timer from the file, where it is still 10.
    EXPECT_TRUE(has("CALLLOG_UPDATE_TIMER=10")) << "the service runs with the file's timer";
}

TEST_F(DialogTest, DefaultThenCloseLeavesTheFileAsItWas)
{
    saveFile("pbx", "secret", 20);
    const std::string before = conf();
    open();
    EXPECT_EQ(view.host, "pbx");
    EXPECT_EQ(view.password, "secret");
    EXPECT_FALSE(dialog->unsavedChanges());

    // Resets the view, the record and the log settings to the template's values without writing
    // anything.
    dialog->OnBnClickedDefault();
    EXPECT_EQ(view.host, "unknown");
    EXPECT_EQ(view.password, "");
    EXPECT_EQ(view.timer, "10");
    EXPECT_EQ(record->settings.callLog.updateTimer, 10);
    EXPECT_EQ(log->settings.fileName, "LOG.txt");
    EXPECT_EQ(view.report,
              (std::vector<std::string>{"Configuration Application Version : unknown", "Corvane Version : unknown",
                                        "Tessaline Application Version : unknown"}));
    EXPECT_TRUE(dialog->unsavedChanges());
    // Cancel closes without saving, so the file stays byte for byte as saveFile left it.
    dialog->OnCancel();
    EXPECT_EQ(view.endedWith, 2);
    EXPECT_EQ(conf(), before);
}

TEST_F(DialogTest, UnsavedChangesFlagFollowsItsTable)
{
    saveFile("pbx", "secret");
    open();
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"after initialisation", [] {}},
        {"password typed", [&] { view.typePassword("other"); }},
        {"saved", [&] { dialog->OnBnClickedSave(); }},
        {"timer typed", [&] { view.typeTimer("30"); }},
        {"host name typed", [&] { view.typeHostName("pbx2"); }},
        {"saved again", [&] { dialog->OnBnClickedSave(); }},
        {"default", [&] { dialog->OnBnClickedDefault(); }},
    };
    // One entry per step, read after that step runs. A save clears the flag; a password edit, a
    // host edit and Default set it; a timer edit leaves it as it was.
    const bool expected[] = {false, true, false, false, true, false, true};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        steps[i].second();
        EXPECT_EQ(dialog->unsavedChanges(), expected[i]) << steps[i].first;
    }
}

TEST_F(DialogTest, VersionReportShowsTheFileAndForgetsThePbxVersionOnAHostEdit)
{
    saveFile("pbx", "secret");
    std::string text = conf();
    // "Corvane Version : unknown" is 25 characters and "KELM version: unknown" is 21, so each
    // replace swaps exactly that text. The "%s" must come through as plain text.
    text.replace(text.find("Corvane Version : unknown"), 25, "Corvane Version : R5.2 100%s");
    text.replace(text.find("KELM version: unknown"), 21, "KELM version: 1.2.0");
    kelm::test::writeFile(programDir + "KELM.conf", text);
    open();
    EXPECT_EQ(view.report,
              (std::vector<std::string>{"Configuration Application Version : unknown", "Corvane Version : R5.2 100%s",
                                        "Tessaline Application Version : 1.2.0"}));
    view.hostEntries = {"alpha", "pbx"};
    // Picking another host from the list resets the Corvane version in the report to unknown, and
    // counts as a change.
    view.pickHostName(0);
    EXPECT_EQ(record->settings.zeb.hostName, "alpha");
    EXPECT_EQ(view.reportAdds.front(), "Corvane Version : unknown");
    EXPECT_TRUE(dialog->unsavedChanges());
}

TEST_F(DialogTest, AboutBoxFromTheSystemMenuCommand)
{
    saveFile("pbx", "secret");
    open();
    EXPECT_EQ(view.systemMenu, (std::vector<std::pair<int, std::string>>{{0, ""}, {16, "&About tallyconf..."}}));
    EXPECT_EQ(view.largeIcons, 1);
    EXPECT_EQ(view.smallIcons, 1);
    // 16 and 19 (16|0x3) both open the about box and 32 does not, which makes two boxes.
    dialog->OnSysCommand(16);
    dialog->OnSysCommand(16 | 0x3);
    dialog->OnSysCommand(32);
    EXPECT_EQ(view.aboutBoxes, 2);
}

TEST_F(DialogTest, RegistrationOnAMachineWithoutTheUnit)
{
    saveFile("pbx", "secret");
    open();
    // With no unit known to systemd, opening writes the generated unit for this program directory.
    EXPECT_EQ(readFile(unitPath()), kelm::serviceUnitFile(programDir).value());
    EXPECT_NE(readFile(unitPath()).find("\nExecStart=" + programDir + "tallysvc\n"), std::string::npos);
    // A drop-in beside the unit carries the description, with its space written as the \x20
    // escape.
    EXPECT_NE(readFile(unitPath() + ".d/description.conf").find("Bramwell\\x20Metering"), std::string::npos);
    // The sequence is load state, reload, load state again, enable, reload, then the state for the
    // lamp.
    EXPECT_EQ(fake->calls(),
              (std::vector<std::string>{"show --property=LoadState --value " + kUnit, "daemon-reload",
                                        "show --property=LoadState --value " + kUnit, "enable --quiet " + kUnit,
                                        "daemon-reload", "is-active " + kUnit}))
        << "registered, not started";
    EXPECT_EQ(view.lamp, Lamp::NotRunning);
    expectButtons(true, false);
    EXPECT_EQ(view.notice, "");
}

TEST_F(DialogTest, TheShippedUnitIsWhatTallyconfRegistersFromTheInstallationDirectory)
{
    // The unit shipped for the installation directory must equal what the generator makes for it,
    // trailing slash included.
    EXPECT_EQ(kelm::serviceUnitFile("/opt/kelm/").value(), readFile(KELM_SHIPPED_UNIT));
}

TEST_F(DialogTest, ARegisteredUnitIsNeverTouched)
{
    saveFile("pbx", "secret");
    kelm::test::writeFile(unitPath(), "[Service]\nExecStart=/old/place/tallysvc\n");
    open();
    // An existing unit file is left as it was, and no drop-in is added.
    EXPECT_EQ(readFile(unitPath()), "[Service]\nExecStart=/old/place/tallysvc\n");
    EXPECT_FALSE(fs::exists(unitPath() + ".d"));
    EXPECT_EQ(fake->calls(), std::vector<std::string>{"is-active " + kUnit});

    // A unit that systemd loads from elsewhere (a package's) counts as registered too.
    fs::remove(unitPath());
    // With the file gone but the fake reporting a loaded unit, no unit is written and no reload or
    // enable runs.
    fake->setLoadState("loaded");
    fake->clearCalls();
    open();
    EXPECT_FALSE(fs::exists(unitPath()));
    for (const auto& call : fake->calls())
        EXPECT_FALSE(call == "daemon-reload" || call.starts_with("enable")) << call;
}

TEST_F(DialogTest, ADescriptionThatIsRefusedIsTracedAndTheServiceStaysRegistered)
{
    saveFile("pbx", "secret");
    // A plain file where the drop-in directory would go makes the description write fail.
    kelm::test::writeFile(unitPath() + ".d", "not a directory");
    open();
    EXPECT_TRUE(fs::exists(unitPath()));
    // The failure goes only to the trace log in the program directory; no box is shown.
    EXPECT_NE(
        readFile(programDir + "LOG.txt").find("DEBUG[1] DEBUG CtallyconfDlg::OnCreate ChangeServiceConfig2 failed."),
        std::string::npos)
        << readFile(programDir + "LOG.txt");
    EXPECT_EQ(view.lamp, Lamp::NotRunning);
}

TEST_F(DialogTest, LampAndButtonsWhenTheWindowOpens)
{
    struct Case {
        const char* situation;
        bool unitFile; // registered before the window opens
        std::function<void()> arrange;
        bool root;
        Lamp lamp;
        bool start, stop;
        const char* notice; // part of it; "" for none
    };
    const char* const unread = "The state of the service could not be read from systemd (";
    // A running service enables only Stop, and a stopped, starting or failed one enables only
    // Start. Whenever the state is unknown, both buttons stay enabled and a notice says why; there
    // is never a modal box.
    const Case cases[] = {
        {"running", true, [&] { fake->setState("active"); }, true, Lamp::Running, false, true, ""},
        {"stopped", true, [&] { fake->setState("inactive"); }, true, Lamp::NotRunning, true, false, ""},
        {"start pending", true, [&] { fake->setState("activating"); }, true, Lamp::NotRunning, true, false, ""},
        {"failed", true, [&] { fake->setState("failed"); }, true, Lamp::NotRunning, true, false, ""},
        {"state unreadable", true, [&] { fake->setState(""); }, true, Lamp::Unknown, true, true, unread},
        {"not root", true, [&] { fake->setState("active"); }, false, Lamp::Unknown, true, true, "root rights"},
        {"no systemd", true, [&] { fs::remove(dir() / "run-systemd"); }, true, Lamp::Unknown, true, true,
         "systemd does not run"},
        {"registration refused", false, [&] { fake->fail("enable"); }, true, Lamp::Unknown, true, true,
         "could not be registered with systemd ("},
        {"unit not loaded", false, [&] { fake->setLoadStateAfterReload("bad-setting"); }, true, Lamp::Unknown, true,
         true, "(systemd did not load it: bad-setting)"},
        {"systemctl fails", false, [&] { fake->fail("show", "Failed to connect to bus: No such file or directory"); },
         true, Lamp::Unknown, true, true,
         "read from systemd (systemctl: Failed to connect to bus: No such file or directory): Start and Stop"},
        {"systemctl prints nothing", false, [&] { fake->setLoadState(""); }, true, Lamp::Unknown, true, true,
         "read from systemd (systemctl printed nothing): Start and Stop do nothing."},
    };
    saveFile("pbx", "secret");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Each case starts from an empty units directory, a present run-systemd directory and none
        // of the fake's state files, so no case leaks into the next.
        fs::remove_all(dir() / "units");
        fs::create_directories(dir() / "units");
        fs::create_directories(dir() / "run-systemd");
        for (const char* file : {"state", "fail-enable", "fail-show", "loadstate", "loadstate-after-reload", "known"})
            fs::remove(dir() / "fake" / file);
        if (c.unitFile)
            kelm::test::writeFile(unitPath(), "[Service]\n");
        c.arrange();
        // A fresh view, so notices and messages from the previous case are gone.
        view = FakeDialogView();
        open(c.root);
        EXPECT_EQ(view.lamp, c.lamp);
        expectButtons(c.start, c.stop);
        if (*c.notice)
            EXPECT_NE(view.notice.find(c.notice), std::string::npos) << view.notice;
        else
            EXPECT_EQ(view.notice, "");
        EXPECT_TRUE(view.messages.empty()) << "a modal box in the way";
        // A registration that failed removes the unit it wrote, so the file exists afterwards only
        // when the case put it there.
        EXPECT_EQ(fs::exists(unitPath()), c.unitFile) << "a registration that did not work was left behind";
    }
}

// systemd refuses a quote or a backslash in ExecStart=, however escaped, and would not load the
// unit: such a directory is refused before anything is written.
TEST_F(DialogTest, AProgramDirectorySystemdCannotTakeIsRefusedBeforeAUnitIsWritten)
{
    const std::pair<std::string, std::string> cases[] = {
        // The directory's name, and as the notice shows it.
        {"it's kelm", "it's kelm"},
        {"say \"kelm\"", "say \"kelm\""},
        {"back\\slash", "back\\slash"},
        {"tab\there", "tab\xEF\xBF\xBDhere"},
    };
    const kelm::test::TempDir base("q"); // short enough to be shown whole
    for (const auto& [name, shown] : cases) {
        SCOPED_TRACE(name);
        // Each case gets its own program directory below base, under the refused name.
        programDir = (base / name).string() + "/";
        fs::create_directories(programDir);
        saveFile("pbx", "secret");
        fake->clearCalls();
        view = FakeDialogView();
        open();
        // Start does not register or start anything here either.
        dialog->OnBnClickedStart();
        EXPECT_FALSE(fs::exists(unitPath()));
        EXPECT_EQ(fake->calls(), (std::vector<std::string>(3, "show --property=LoadState --value " + kUnit)))
            << "no unit, no reload, no start";
        EXPECT_EQ(view.lamp, Lamp::Unknown);
        // The tab is shown as the Unicode replacement character in the notice.
        EXPECT_EQ(view.notice, "The service cannot be registered from " + (base / shown).string() +
                                   "/: systemd refuses a program path with a quote, a backslash, a control "
                                   "character or no UTF-8. Start and Stop do nothing.");
        EXPECT_TRUE(view.messages.empty());
    }
}

// A boot-time root service runs what its program directory holds: where someone else could
// replace tallysvc, or plant a link as a file the service writes, it is not registered.
TEST_F(DialogTest, AProgramDirectoryOthersCouldChangeIsNeverRegistered)
{
    // Changing a file's owner to another user needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the directories their owners";
    struct Case {
        const char* name;
        std::function<void(const fs::path& base)> spoil; // base/kelm/ is the program directory
        std::string problem;                             // after base
    };
    // Each case spoils one thing: the program directory owned by user 1000, the directory above it
    // writable by its group, or tallysvc owned by user 1000. problem is the notice text that
    // follows the base path.
    const Case cases[] = {
        {"a user's directory", [](const fs::path& b) { ASSERT_EQ(::chown((b / "kelm").c_str(), 1000, 1000), 0); },
         "/kelm is owned by"},
        {"below a group-writable directory",
         [](const fs::path& b) { fs::permissions(b, fs::perms::group_write, fs::perm_options::add); },
         " is writable by its group"},
        {"a user's tallysvc",
         [](const fs::path& b) {
             kelm::test::writeFile(b / "kelm/tallysvc", "#!/bin/sh\n");
             ASSERT_EQ(::chown((b / "kelm/tallysvc").c_str(), 1000, 0), 0);
         },
         "/kelm/tallysvc is owned by"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const kelm::test::TempDir base("r"); // short enough to be shown whole
        programDir = (base / "kelm").string() + "/";
        fs::create_directories(programDir);
        saveFile("pbx", "secret");
        c.spoil(base.path());
        fake->clearCalls();
        view = FakeDialogView();
        open();
        dialog->OnBnClickedStart();
        dialog->OnBnClickedStop();
        EXPECT_FALSE(fs::exists(unitPath()));
        EXPECT_EQ(fake->calls(), (std::vector<std::string>(4, "show --property=LoadState --value " + kUnit)))
            << "no unit, no reload, no start, no stop";
        EXPECT_EQ(view.lamp, Lamp::Unknown);
        // Both buttons stay enabled while the lamp is unknown, though they do nothing.
        expectButtons(true, true);
        const std::string notice =
            "The service is not registered, as its program is not root's alone: " + base.path().string() + c.problem;
        EXPECT_TRUE(view.notice.starts_with(notice)) << view.notice;
        EXPECT_TRUE(view.notice.ends_with(". Start and Stop do nothing.")) << view.notice;
        EXPECT_TRUE(view.messages.empty()) << "a modal box in the way";
    }
}

TEST_F(DialogTest, StartAndStopMoveTheLampAndOnlyStopARunningService)
{
    saveFile("pbx", "secret");
    open();
    fake->clearCalls();
    dialog->OnBnClickedStart();
    EXPECT_EQ(view.lamp, Lamp::Running);
    expectButtons(false, true);
    dialog->OnBnClickedStop();
    EXPECT_EQ(view.lamp, Lamp::NotRunning);
    expectButtons(true, false);
    // Stop first asks whether the unit is active, and stops it only then.
    EXPECT_EQ(fake->calls(), (std::vector<std::string>{"start --no-block " + kUnit, "is-active " + kUnit,
                                                       "stop --no-block " + kUnit}));

    // Still starting: Stop changes nothing.
    fake->setStateAfterStart("activating");
    dialog->OnBnClickedStart();
    fake->clearCalls();
    dialog->OnBnClickedStop();
    // Only the state is read: a unit that is not yet active is not stopped, and the lamp stays on
    // Running.
    EXPECT_EQ(fake->calls(), std::vector<std::string>{"is-active " + kUnit});
    EXPECT_EQ(view.lamp, Lamp::Running);
    expectButtons(false, true);
}

TEST_F(DialogTest, WithoutRootStartAndStopDoNothingAndSayNothing)
{
    saveFile("pbx", "secret");
    kelm::test::writeFile(unitPath(), "[Service]\n");
    open(false);
    dialog->OnBnClickedStart();
    dialog->OnBnClickedStop();
    // Without root, no systemctl call runs at all.
    EXPECT_TRUE(fake->calls().empty());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.lamp, Lamp::Unknown);

    // Clearing the password is an unsaved change, so Start shows the save request even without
    // root.
    view.typePassword("");
    dialog->OnBnClickedStart();
    EXPECT_EQ(view.messageTexts(), std::vector<std::string>{kMustSave}) << "the condition is checked first";
}

TEST_F(DialogTest, AFileThatCouldNotBeReadIsNeverSavedOver)
{
    saveFile("pbx", "secret", 33);
    const std::string before = conf();
    {
        // Holding KELM.conf open exclusively makes tallyconf's read at start fail.
        auto holder = kelm::platform::ExclusiveFile::open(programDir + "KELM.conf",
                                                          kelm::platform::ExclusiveFile::Mode::ReadOnly);
        ASSERT_TRUE(holder);
        const auto appServices = services();
        kelm::testing::RecordingMessageBox boxes;
        kelm::CtallyconfApp app(programDir, boxes, appServices);
        view.session = [&] {
            ASSERT_EQ(view.messages.size(), 1u);
            EXPECT_NE(view.messages[0].text.find("could not be read"), std::string::npos) << view.messages[0].text;
            EXPECT_EQ(view.host, "unknown");
            // Released inside the session, so the save could open the file; it still refuses,
            // because the file was never read.
            holder.reset();
            view.messages.clear();
            view.typePassword("new");
            view.presenter().OnBnClickedSave();
            ASSERT_EQ(view.messages.size(), 1u);
            EXPECT_NE(view.messages[0].text.find("Nothing was saved"), std::string::npos);
            EXPECT_TRUE(view.presenter().unsavedChanges());
        };
        app.InitInstance(view);
        EXPECT_TRUE(view.ran) << "the dialog never opened";
    }
    // The file is exactly as saveFile left it.
    EXPECT_EQ(conf(), before);
}

TEST_F(DialogTest, AFileThatCannotBeCreatedIsReportedAtStartAndAtSave)
{
    // A directory that does not exist, so KELM.conf can be neither opened nor created.
    programDir = (dir() / "missing-directory").string() + "/";
    const auto appServices = services();
    kelm::testing::RecordingMessageBox boxes;
    kelm::CtallyconfApp app(programDir, boxes, appServices);
    view.session = [&] {
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_NE(view.messages[0].text.find("can neither be opened nor created"), std::string::npos);
        EXPECT_EQ(view.timer, "10");
        view.messages.clear();
        view.presenter().OnBnClickedSave();
        ASSERT_EQ(view.messages.size(), 1u);
        EXPECT_NE(view.messages[0].text.find("Nothing was saved"), std::string::npos);
        // The refused save shows a warning, not an error.
        EXPECT_EQ(view.messages[0].icon, kelm::MessageIcon::Warning);
    };
    app.InitInstance(view);
    EXPECT_TRUE(view.ran) << "the dialog never opened";
    // Neither starting nor saving creates the missing directory.
    EXPECT_FALSE(fs::exists(programDir));
}

TEST_F(DialogTest, ASaveThatCannotOpenTheFileSaysSoAndStaysUnsaved)
{
    saveFile("pbx", "secret");
    open();
    view.typePassword("other");
    // Held only for the duration of the save, then released.
    auto holder =
        kelm::platform::ExclusiveFile::open(programDir + "KELM.conf", kelm::platform::ExclusiveFile::Mode::ReadOnly);
    ASSERT_TRUE(holder);
    dialog->OnBnClickedSave();
    holder.reset();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_NE(view.messages[0].text.find("could not be opened"), std::string::npos);
    EXPECT_TRUE(dialog->unsavedChanges());
    // The failed save left the flag set, so Start asks for a save first.
    dialog->OnBnClickedStart();
    EXPECT_EQ(view.messages.back().text, kMustSave);
}

TEST_F(DialogTest, ASaveThatCannotWriteTheFileSaysSoAndKeepsTheFileAndTheFlag)
{
    saveFile("pbx", "secret");
    const std::string before = conf();
    open();
    view.typePassword("other");
    // The new text cannot be put beside the file: its temporary name is taken by a directory.
    fs::create_directory(programDir + "KELM.conf.tmp");
    dialog->OnBnClickedSave();
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_NE(view.messages[0].text.find("could not be written"), std::string::npos) << view.messages[0].text;
    // The old file stays whole, because the new text never got beside it.
    EXPECT_EQ(conf(), before);
    EXPECT_TRUE(dialog->unsavedChanges());

    // With the temporary name free again, the same save succeeds and clears the flag.
    fs::remove(programDir + "KELM.conf.tmp");
    dialog->OnBnClickedSave();
    EXPECT_TRUE(has("ZEB_PASSWORD=aknladagno")) << conf(); // "other"
    EXPECT_FALSE(dialog->unsavedChanges());
}

} // namespace
