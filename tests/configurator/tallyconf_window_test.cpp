// The real Qt dialog on the offscreen platform, driven with keys and clicks, against the fake
// systemctl. Also saves the screenshot that the README shows.
#include "configurator/qt/about_dialog.h"
#include "configurator/qt/qt_message_box.h"
#include "configurator/qt/tallyconf_window.h"
#include "configurator/tallyconf_app.h"
#include "configurator/tallyconf_dlg.h"
#include "tests/config/record_fixture.h"
#include "tests/configurator/modal_boxes.h"
#include "tests/configurator/offscreen_qt.h"
#include "tests/support/fake_systemctl.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using kelm::CtallyconfDlg;
using kelm::TallyconfWindow;
using kelm::platform::ServiceManager;
using kelm::test::boxesOf;
using kelm::test::FakeSystemctl;
using kelm::test::whileModal;
using kelm::test::readFile;
namespace fs = std::filesystem;

// GoogleTest takes ownership of the environment and sets it up before any test runs, so every
// widget below is built on the offscreen platform.
[[maybe_unused]] const auto* const kQt = ::testing::AddGlobalTestEnvironment(new kelm::test::OffscreenQt);

// Controls are found by the object name "control" followed by their id; a missing one records a
// failure naming the id and yields null.
template <typename W = QWidget>
W* control(QWidget& window, int id)
{
    auto* widget = window.findChild<W*>(QString("control%1").arg(id));
    EXPECT_NE(widget, nullptr) << id;
    return widget;
}

// Each test gets its own temporary directory, holding the program directory, a unit directory, a
// runtime directory and the fake systemctl.
class TallyconfWindowTest : public kelm::test::TempDirTest {
protected:
    void SetUp() override
    {
        // programDir ends with a slash because file names such as "KELM.conf" are appended to it
        // directly.
        programDir = (dir() / "kelm").string() + "/";
        for (const char* sub : {"kelm", "units", "run-systemd", "fake"})
            fs::create_directories(dir() / sub);
        // The fake comes first, because the ServiceManager is built on its path and the unit and
        // runtime directories made above.
        fake.emplace(dir() / "fake", dir() / "units");
        services.emplace(fake->path(), (dir() / "units").string(), (dir() / "run-systemd").string(), true);
        // A unit file exists from the start; the notice-line test removes it to begin with none.
        kelm::test::writeFile((dir() / "units" / "KELM.Service.service").string(), "[Service]\n");
    }

    // Writes KELM.conf through a second service object with its own log and message box before the
    // window opens, so the dialog loads a known host, password and Corvane version.
    void saveFile(const std::string& host, const std::string& password) const
    {
        kelm::testing::RecordingMessageBox none;
        kelm::CKelmDebugLog otherLog(programDir);
        kelm::CKelmService other(programDir, otherLog, none);
        other.loadConfiguration();
        other.settings.zeb.hostName = host;
        other.settings.zeb.adminPassword = password;
        other.settings.versions.corvane = "R5.2 build 10";
        ASSERT_EQ(other.WriteConfiguration(), kelm::ConfigurationFile::SaveResult::Saved);
    }

    // The window shown, as the dialog runs it, but without a modal loop of its own.
    void show()
    {
        // The order matters: log and record come first, the presenter needs them, the window and
        // the services, OnCreate precedes OnInitDialog, and waiting for exposure lets later clicks
        // reach a shown window.
        log = std::make_unique<kelm::CKelmDebugLog>(programDir);
        record = std::make_unique<kelm::CKelmService>(programDir, *log, errors);
        window = std::make_unique<TallyconfWindow>();
        presenter = std::make_unique<CtallyconfDlg>(*record, record->loadConfiguration(), *window, *services);
        presenter->OnCreate();
        presenter->OnInitDialog();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void click(int id) { QTest::mouseClick(control<QPushButton>(*window, id), Qt::LeftButton); }
    // Select-all and Delete clear the box as a user would; then each character is sent as its own
    // key event, so the box reacts as to typing.
    void retype(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        for (const QChar c : text) // keyClicks handles ASCII only
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    // Reads the version list, control 1015, one line per item.
    std::vector<std::string> reportLines() const
    {
        std::vector<std::string> lines;
        auto* list = control<QListWidget>(*window, 1015);
        for (int i = 0; i < list->count(); ++i)
            lines.push_back(list->item(i)->text().toStdString());
        return lines;
    }
    // The lamp tells its state only through its tool tip.
    std::string lamp() const { return control<QLabel>(*window, 1022)->toolTip().toStdString(); }
    // KELM.conf lines end in CRLF; wrapping the text in them makes a match a whole line, never
    // part of a longer one.
    bool has(const std::string& line) const
    {
        return readFile(programDir + "KELM.conf").find("\r\n" + line + "\r\n") != std::string::npos;
    }

    std::string programDir;
    std::optional<FakeSystemctl> fake;
    std::optional<ServiceManager> services;
    kelm::testing::RecordingMessageBox errors;
    std::unique_ptr<kelm::CKelmDebugLog> log;
    std::unique_ptr<kelm::CKelmService> record;
    std::unique_ptr<TallyconfWindow> window;
    std::unique_ptr<CtallyconfDlg> presenter;
};

TEST_F(TallyconfWindowTest, TypingIntoTheBoxesAndSaving)
{
    saveFile("pbx", "secret");
    show();
    auto* host = control<QComboBox>(*window, 1005)->lineEdit();
    EXPECT_EQ(host->text(), "pbx");
    EXPECT_EQ(control<QLineEdit>(*window, 1000)->echoMode(), QLineEdit::Password);
    // Three report lines; those not set in the file read "unknown".
    EXPECT_EQ(reportLines(),
              (std::vector<std::string>{"Configuration Application Version : unknown",
                                        "Corvane Version : R5.2 build 10", "Tessaline Application Version : unknown"}));

    // The typed text is cut to 15 characters, the multibyte character counting as one: "pbx-caf",
    // that character and "-012345" make 15. Changing the host also resets the Corvane line of the
    // report.
    retype(host, QString::fromUtf8("pbx-caf\xC3\xA9-0123456789"));
    EXPECT_EQ(record->settings.zeb.hostName, "pbx-caf\xE9-012345");
    EXPECT_EQ(reportLines()[1], "Corvane Version : unknown");
    retype(control<QLineEdit>(*window, 1000), "s3cret");
    // Leading spaces and the trailing letter are dropped, so "   25s" is saved as 25.
    retype(control<QLineEdit>(*window, 1001), "   25s");
    // boxesOf collects the message boxes the click opens; none means the save went through.
    EXPECT_EQ(boxesOf([&] { click(1008); }), std::vector<std::string>{});
    EXPECT_TRUE(has("ZEB_IP_HOSTNAME=pbx-caf\xE9-012345"));
    EXPECT_TRUE(has("CALLLOG_UPDATE_TIMER=25"));
    EXPECT_TRUE(has("Corvane Version : unknown"));
    EXPECT_FALSE(presenter->unsavedChanges());

    // A character that KELM.conf cannot hold: told in the window, no box while typing, and the
    // record keeps the last text it could hold.
    retype(host, QString::fromUtf8("pbx\xE2\x82\xAC"));
    auto* notice = window->findChild<QLabel*>("notice");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains(QString::fromUtf8("\xE2\x82\xAC")));
    // Typing the refused character last leaves "pbx", the longest text the file could hold.
    EXPECT_EQ(record->settings.zeb.hostName, "pbx");
    // Saving now shows one box and the file keeps the host saved before.
    EXPECT_EQ(boxesOf([&] { click(1008); }).size(), 1u);
    EXPECT_TRUE(has("ZEB_IP_HOSTNAME=pbx-caf\xE9-012345"));
    retype(host, "pbx2");
    // A text the file can hold hides the notice again.
    EXPECT_FALSE(notice->isVisible());
}

// A registration refused for a directory that is not root's alone: said in the notice line, not
// in a box, and the reason fits it also when the directory's name is long.
TEST_F(TallyconfWindowTest, ARefusedRegistrationIsToldInTheNoticeLine)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the directory another owner";
    // With no unit file at the start, the closing check shows that none was written.
    fs::remove(dir() / "units" / "KELM.Service.service");
    // A long path, so the notice must wrap; only the first 40 characters of the directory handed
    // away are required at the start of the reason.
    programDir = (dir() / "kelm" / "build-of-the-metering-programs-by-a-user" / "bin").string() + "/";
    fs::create_directories(programDir);
    saveFile("pbx", "secret");
    // Giving the directory to uid 1000 makes the program's path not root's alone.
    ASSERT_EQ(::chown((dir() / "kelm").c_str(), 1000, 1000), 0);
    show();
    auto* notice = window->findChild<QLabel*>("notice");
    EXPECT_TRUE(notice->isVisible());
    const std::string text = notice->text().toStdString();
    EXPECT_TRUE(text.starts_with("The service is not registered, as its program is not root's alone: " +
                                 (dir() / "kelm").string().substr(0, 40)))
        << text;
    // A height for the label's width no larger than its real height means the wrapped reason is
    // not clipped.
    EXPECT_LE(notice->heightForWidth(notice->width()), notice->height()) << text;
    EXPECT_EQ(lamp(), "Service state unknown");
    EXPECT_FALSE(fs::exists(dir() / "units" / "KELM.Service.service"));
}

TEST_F(TallyconfWindowTest, OnlyTheUserFiresTheHostNameReactionsTheEditBoxesFireForEveryone)
{
    saveFile("pbx", "secret");
    show();
    // Setting the host from the program changes neither record nor unsaved state, while the timer
    // and password setters reach the record, and the password marks a change.
    window->setHostNameText("set-by-program");
    window->setTimerText("42");
    EXPECT_FALSE(presenter->unsavedChanges());
    EXPECT_EQ(record->settings.zeb.hostName, "pbx");
    EXPECT_EQ(record->settings.callLog.updateTimer, 42);
    window->setPasswordText("set-by-program");
    EXPECT_TRUE(presenter->unsavedChanges());
    EXPECT_EQ(record->settings.zeb.adminPassword, "set-by-program");

    // Picking an entry of the list with the keyboard.
    boxesOf([&] { click(1008); });
    window->addHostNameEntry("beta");
    // Entries are added as "beta", "Alpha" yet "Alpha" sits at index 0, so the list is kept
    // sorted; adding leaves the box's text alone.
    window->addHostNameEntry("Alpha");
    EXPECT_EQ(window->hostNameText(), "set-by-program") << "adding an entry changed the box";
    EXPECT_EQ(window->hostNameEntry(0), "Alpha");
    auto* combo = control<QComboBox>(*window, 1005);
    combo->setFocus();
    // Down moves from the typed text to the first entry; this user choice updates the record and
    // marks a change.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentText(), "Alpha");
    EXPECT_EQ(record->settings.zeb.hostName, "Alpha");
    EXPECT_TRUE(presenter->unsavedChanges());
}

TEST_F(TallyconfWindowTest, StartStopDefaultAndTheLamp)
{
    saveFile("pbx", "secret");
    show();
    // Stopped at the start: only Start is enabled.
    EXPECT_EQ(lamp(), "Service not running");
    EXPECT_TRUE(control(*window, 1009)->isEnabled());
    EXPECT_FALSE(control(*window, 1010)->isEnabled());

    // Cleared so the call list holds only what the clicks below cause.
    fake->clearCalls();
    EXPECT_EQ(boxesOf([&] { click(1009); }), std::vector<std::string>{});
    EXPECT_EQ(lamp(), "Service running");
    EXPECT_FALSE(control(*window, 1009)->isEnabled());
    EXPECT_TRUE(control(*window, 1010)->isEnabled());
    click(1010);
    EXPECT_EQ(lamp(), "Service not running");
    // Start and stop do not wait; the is-active query after start is what turns the lamp to
    // running.
    EXPECT_EQ(fake->calls(),
              (std::vector<std::string>{"start --no-block KELM.Service.service", "is-active KELM.Service.service",
                                        "stop --no-block KELM.Service.service"}));

    // Default (1007) puts back host "unknown" and timer 10, after which Start asks for a save
    // first and Save shows the error box.
    click(1007);
    EXPECT_EQ(control<QComboBox>(*window, 1005)->currentText(), "unknown");
    EXPECT_EQ(control<QLineEdit>(*window, 1001)->text(), "10");
    EXPECT_EQ(boxesOf([&] { click(1009); }),
              std::vector<std::string>{
                  "KELM configuration|You must save the configuration file before starting KELM service."});
    EXPECT_EQ(boxesOf([&] { click(1008); }),
              std::vector<std::string>{"KELM configuration|ERROR, Please enter an IP address and a valid password."});
    EXPECT_TRUE(has("ZEB_IP_HOSTNAME=unknown"));
}

TEST_F(TallyconfWindowTest, EnterClicksTheFocusedButtonAndOkElsewhere)
{
    saveFile("pbx", "secret");
    show();
    retype(control<QLineEdit>(*window, 1000), "other");
    // Enter on the focused Save button clicks Save and keeps the window open.
    control(*window, 1008)->setFocus();
    EXPECT_EQ(boxesOf([&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }),
              std::vector<std::string>{});
    EXPECT_TRUE(window->isVisible()) << "Enter on Save closed the window unsaved";
    EXPECT_TRUE(has("ZEB_PASSWORD=aknladagno")); // "other"
    EXPECT_FALSE(presenter->unsavedChanges());

    // Enter in an edit box goes to OK, which closes the window.
    control(*window, 1001)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(TallyconfWindowTest, AboutBoxFromF1AndFromTheContextMenu)
{
    saveFile("pbx", "secret");
    show();
    std::vector<std::string> opened;
    // Each modal must be the about dialog, white, with an OK button; its title is recorded to
    // count the openings.
    const auto aboutBox = [&](QWidget* modal) {
        auto* about = dynamic_cast<kelm::CAboutDlg*>(modal);
        ASSERT_NE(about, nullptr);
        opened.push_back(about->windowTitle().toStdString());
        EXPECT_EQ(about->findChild<QPushButton*>("control1")->text(), "OK");
        EXPECT_EQ(about->palette().color(QPalette::Window), QColor(Qt::white));
    };
    whileModal([&] { QTest::keyClick(window.get(), Qt::Key_F1); }, aboutBox);
    auto* menu = window->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QAction* item = nullptr;
    // The About item is found by its text, accelerator included, and must follow a separator that
    // heads the menu.
    for (QAction* action : menu->actions())
        if (action->text() == "&About tallyconf...")
            item = action;
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(menu->actions().front()->isSeparator());
    whileModal([&] { item->trigger(); }, aboutBox);
    EXPECT_EQ(opened, (std::vector<std::string>{"About tallyconf", "About tallyconf"}));
}

TEST_F(TallyconfWindowTest, TheWholeProgramLaysOutItsDialogAndClosesWithoutSaving)
{
    saveFile("pbx.example.com", "secret");
    fake->setState("active");
    const std::string before = readFile(programDir + "KELM.conf");
    kelm::CtallyconfApp app(programDir, errors, *services);
    TallyconfWindow shown;
    bool ran = false;
    // A zero-delay timer fires inside the dialog's modal loop, once it runs; ran shows that it
    // ever did.
    QTimer::singleShot(0, [&] {
        ran = true;
        // However the checks below end, the dialog is closed: a failed one must not leave the
        // test waiting in the dialog's modal loop.
        struct EscapeAtEnd {
            TallyconfWindow& window;
            ~EscapeAtEnd() { QTest::keyClick(&window, Qt::Key_Escape); }
        } escape{shown};
        // units turns the numbers of the dialog's template into pixels, so sizes and places are
        // compared in template numbers, e.g. Save at 166,156, 50 by 14.
        const auto& units = shown.units();
        EXPECT_EQ(shown.windowTitle(), "tallyconf");
        EXPECT_EQ(shown.size(), QSize(units.x(402), units.y(302)));
        EXPECT_EQ(control(shown, 1008)->geometry(), units.rect(166, 156, 50, 14));
        EXPECT_EQ(control(shown, 1015)->geometry(), units.rect(19, 199, 275, 35));
        EXPECT_FALSE(control(shown, 2)->isVisible());
        EXPECT_EQ(shown.palette().color(QPalette::Window), QColor(Qt::white));

        // Tab order: the template order of the controls that take the focus.
        std::vector<std::string> order;
        // Walks the focus chain from control1, skipping widgets that cannot take Tab, are hidden
        // or are not direct children, and records eleven.
        QWidget* at = control(shown, 1);
        for (int i = 0; i < 11; ++i, at = at->nextInFocusChain()) {
            while (!(at->focusPolicy() & Qt::TabFocus) || !at->isVisible() || at->parent() != &shown)
                at = at->nextInFocusChain();
            order.push_back(at->objectName().toStdString());
        }
        EXPECT_EQ(order, (std::vector<std::string>{"control1", "control1005", "control1006", "control1007",
                                                   "control1008", "control1009", "control1015", "control1016",
                                                   "control1010", "control1000", "control1001"}));
        // Every caption fits its control.
        for (auto* label : shown.findChildren<QLabel*>()) {
            if (!label->text().isEmpty() && label->isVisible()) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            }
        }
        // Each button is at least 4 pixels wider than its text.
        for (auto* button : shown.findChildren<QPushButton*>())
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 4)
                << button->text().toStdString();

        EXPECT_EQ(control<QLabel>(shown, 1022)->toolTip(), "Service running");
        // The screenshot saved here is the one the README shows.
        EXPECT_TRUE(shown.grab().save(QString::fromStdString(KELM_SCREENSHOT))) << KELM_SCREENSHOT;
    });
    // InitInstance returns only after the dialog has closed.
    app.InitInstance(shown);
    EXPECT_TRUE(ran) << "the dialog never opened";
    EXPECT_FALSE(shown.isVisible());
    // Escape closed the dialog without saving, so the file is byte for byte as before.
    EXPECT_EQ(readFile(programDir + "KELM.conf"), before);
    EXPECT_TRUE(errors.shown.empty());
}

TEST_F(TallyconfWindowTest, ConfigurationErrorsAreModalBoxesShownBeforeTheDialog)
{
    // A hand-written file with only a host, so loading reports the other settings one box at a
    // time before the dialog.
    kelm::test::writeFile(programDir + "KELM.conf", "# written by hand\r\nZEB_IP_HOSTNAME=pbx\r\n");
    kelm::QtMessageBox errorBoxes;
    kelm::CtallyconfApp app(programDir, errorBoxes, *services);
    TallyconfWindow shown;
    std::vector<std::string> seen;
    // Polls every 10 ms from inside each modal loop: answers each critical box with OK and closes
    // the dialog with Escape.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.push_back(box->windowTitle().toStdString() + "|" + box->text().toStdString());
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            box->done(QMessageBox::Ok);
        } else if (modal == &shown) {
            seen.push_back("dialog");
            QTest::keyClick(&shown, Qt::Key_Escape);
        }
    });
    closer.start();
    app.InitInstance(shown);
    // Nineteen error boxes, then the dialog.
    ASSERT_EQ(seen.size(), 20u);
    EXPECT_EQ(seen.front(), "Error|ERROR, Please check Corvane Version in configuration files.");
    EXPECT_EQ(seen[18], "Error|ERROR, Please check LOG_FILES_MAX_SIZE in configuration files.");
    EXPECT_EQ(seen.back(), "dialog");
}

} // namespace
