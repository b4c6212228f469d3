// The real Qt dialog on the offscreen platform while Autodetect and TestConnection run against a
// simulated PBX in the test's own network namespace: the window keeps painting, every control is
// locked under the wait cursor (the lamp keeps its look), the result arrives afterwards, closing
// ends the work at once, and what the host-name box shows after a search is what Save writes.
#include "configurator/qt/tallyconf_window.h"
#include "configurator/tallyconf_dlg.h"
#include "shared/pbx_search.h"
#include "tests/config/record_fixture.h"
#include "tests/configurator/modal_boxes.h"
#include "tests/configurator/offscreen_qt.h"
#include "tests/pbxsim/pbxsim_harness.h"
#include "tests/support/fake_systemctl.h"
#include "tests/support/file_text.h"
#include "tests/support/private_hosts_file.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <arpa/inet.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kelm::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Every test runs in a process of its own, so the whole process may see a hosts file of its own;
// made before Qt starts any thread. The PBX at 127.0.0.3 has a reverse name, the others not.
class PbxNames final : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(hostsFileForThisProcess("127.0.0.1 localhost\n127.0.0.3 pbx-office.example\n"));
    }
};

[[maybe_unused]] const auto* const kNames = ::testing::AddGlobalTestEnvironment(new PbxNames);
[[maybe_unused]] const auto* const kQt = ::testing::AddGlobalTestEnvironment(new OffscreenQt);

class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Notes when the window is hidden.
class HideWatch final : public QObject {
public:
    std::optional<Clock::time_point> hiddenAt;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && !hiddenAt)
            hiddenAt = Clock::now();
        return QObject::eventFilter(watched, event);
    }
};

// TCP port 8894 of address dropping every connection attempt, as behind a firewall: a listening
// socket that never accepts, its queue filled by one connection.
class DroppingPort {
public:
    explicit DroppingPort(const std::string& address)
    {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(8894);
        ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
        const auto* to = reinterpret_cast<const sockaddr*>(&at);
        ready_ = listener_ >= 0 && filler_ >= 0 && ::bind(listener_, to, sizeof at) == 0 &&
                 ::listen(listener_, 0) == 0 && ::connect(filler_, to, sizeof at) == 0;
    }
    ~DroppingPort()
    {
        ::close(filler_);
        ::close(listener_);
    }
    bool ready() const { return ready_; }
    // Whether a connection attempt to the port waits for its answer (SYN_SENT in /proc/net/tcp).
    static bool attempted(const std::string& address)
    {
        in_addr ip{};
        ::inet_pton(AF_INET, address.c_str(), &ip);
        char remote[32];
        std::snprintf(remote, sizeof remote, " %08X:22BE 02 ", ip.s_addr); // the kernel's byte order
        return readFile("/proc/net/tcp").find(remote) != std::string::npos;
    }

private:
    int listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ready_ = false;
};

constexpr int kControls[] = {1, 1000, 1001, 1005, 1006, 1007, 1008, 1009, 1010, 1016};

class WindowWorkTest : public TempDirTest {
protected:
    void SetUp() override
    {
        programDir = (dir() / "kelm").string() + "/";
        for (const char* sub : {"kelm", "units", "run-systemd", "fake"})
            fs::create_directories(dir() / sub);
        // A registered service that runs: the lamp is green.
        fake.emplace(dir() / "fake", dir() / "units");
        fake->setState("active");
        writeFile(dir() / "units" / "KELM.Service.service", "[Service]\n");
        services.emplace(fake->path(), (dir() / "units").string(), (dir() / "run-systemd").string(), true);
    }

    void saveFile(const std::string& host, int zebTimeout)
    {
        kelm::testing::RecordingMessageBox none;
        CKelmDebugLog otherLog(programDir);
        CKelmService other(programDir, otherLog, none);
        other.loadConfiguration();
        other.settings.zeb.hostName = host;
        other.settings.zeb.adminPassword = "secret";
        other.settings.zeb.timeout = zebTimeout;
        ASSERT_EQ(other.WriteConfiguration(), kelm::ConfigurationFile::SaveResult::Saved);
    }

    void show(PbxSearchSettings search = {})
    {
        log = std::make_unique<CKelmDebugLog>(programDir);
        record = std::make_unique<CKelmService>(programDir, *log, errors);
        window = std::make_unique<TallyconfWindow>();
        presenter = std::make_unique<CtallyconfDlg>(*record, record->loadConfiguration(), *window, *services,
                                                    std::move(search));
        presenter->OnCreate();
        presenter->OnInitDialog();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->installEventFilter(&painted);
    }

    QWidget* control(int id) const { return window->findChild<QWidget*>(QString("control%1").arg(id)); }
    void click(int id) { QTest::mouseClick(qobject_cast<QPushButton*>(control(id)), Qt::LeftButton); }
    std::vector<bool> enabledStates() const
    {
        std::vector<bool> states;
        for (const int id : kControls)
            states.push_back(control(id)->isEnabled());
        return states;
    }
    bool waitCursor() const
    {
        return QApplication::overrideCursor() != nullptr && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    }
    // Runs the event loop, asking for a repaint now and then as a desktop does, until arrived
    // holds; the paints seen from the call until then.
    int paintsUntil(const std::function<bool()>& arrived, std::chrono::milliseconds timeout = 8s)
    {
        const auto deadline = Clock::now() + timeout;
        const int before = painted.paints;
        int paints = 0;
        while (!arrived() && Clock::now() < deadline) {
            paints = painted.paints - before;
            window->update();
            QTest::qWait(50);
        }
        EXPECT_TRUE(arrived()) << "no result within " << timeout.count() << " ms";
        return paints;
    }
    QImage lampPicture() const { return control(1022)->grab().toImage(); }
    std::string reportLine(int row) const
    {
        auto* report = window->findChild<QListWidget*>("control1015");
        return row < report->count() ? report->item(row)->text().toStdString() : "";
    }

    std::string programDir;
    std::optional<FakeSystemctl> fake;
    std::optional<platform::ServiceManager> services;
    kelm::testing::RecordingMessageBox errors;
    PaintCounter painted;
    std::unique_ptr<CKelmDebugLog> log;
    std::unique_ptr<CKelmService> record;
    std::unique_ptr<TallyconfWindow> window;
    std::unique_ptr<CtallyconfDlg> presenter;
};

TEST_F(WindowWorkTest, TheWindowPaintsWhileTheWorkRunsAndTakesItsResultAfterwards)
{
    RunningPbx pbx({"--release", "R-qt 1", "--login-delay", "1.5"}, "127.0.0.2");
    saveFile("127.0.0.2", 2);
    // A key missing from the file: the test record's reader tells it in its box, which must appear
    // on the dialog's thread, before the probe.
    const std::string path = programDir + "KELM.conf";
    std::string text = readFile(path);
    const auto key = text.find("PROXY_USER_NAME=");
    ASSERT_NE(key, std::string::npos);
    text.erase(key, text.find("\r\n", key) + 2 - key);
    writeFile(path, text);
    show();
    ASSERT_EQ(errors.shown.size(), 1u) << "the edit record's load";
    const auto before = enabledStates();
    auto* hosts = qobject_cast<QComboBox*>(control(1005));
    ASSERT_EQ(control(1022)->toolTip(), "Service running");
    const QImage lamp = lampPicture();

    click(1006);
    EXPECT_TRUE(waitCursor());
    EXPECT_EQ(enabledStates(), std::vector<bool>(std::size(kControls), false));
    EXPECT_TRUE(lampPicture() == lamp) << "the lamp looks different while the search runs";
    // Three seconds of search; a window that the work held up would not have painted at all.
    EXPECT_GT(paintsUntil([&] { return hosts->count() > 0; }), 2);
    EXPECT_EQ(hosts->itemText(0), "127.0.0.2");
    EXPECT_EQ(hosts->currentText(), "127.0.0.2");
    EXPECT_FALSE(waitCursor());
    EXPECT_EQ(enabledStates(), before);

    const auto dialogThread = std::this_thread::get_id();
    bool boxOnDialogThread = false;
    bool boxBeforeProbe = false;
    errors.onShow = [&] {
        boxOnDialogThread = std::this_thread::get_id() == dialogThread;
        boxBeforeProbe = pbx.output().find("via=address") == std::string::npos;
    };
    click(1016);
    EXPECT_EQ(enabledStates(), std::vector<bool>(std::size(kControls), false));
    EXPECT_TRUE(lampPicture() == lamp) << "the lamp looks different while the test runs";
    EXPECT_GT(paintsUntil([&] { return reportLine(1) == "Corvane Version : R-qt 1"; }), 2); // the slow login
    EXPECT_EQ(errors.shown.size(), 2u);
    EXPECT_TRUE(boxOnDialogThread);
    EXPECT_TRUE(boxBeforeProbe);
    EXPECT_EQ(reportLine(0), "Configuration Application Version : 1.2.0");
    EXPECT_FALSE(waitCursor());
    EXPECT_EQ(enabledStates(), before);
    EXPECT_TRUE(pbx.saw(" logout session="));
}

TEST_F(WindowWorkTest, AfterASearchSaveWritesWhatTheHostNameBoxShows)
{
    RunningPbx pbx({}, "127.0.0.3");
    saveFile("pbx", 2);
    PbxSearchSettings quick;
    quick.quietEnd = 300ms;
    show(quick);
    auto* hosts = qobject_cast<QComboBox*>(control(1005));
    click(1006);
    paintsUntil([&] { return hosts->count() > 0; });
    ASSERT_EQ(hosts->itemText(0), "pbx-office.example");
    EXPECT_EQ(hosts->lineEdit()->cursorPosition(), 0) << "the box shows the end of the name, not its beginning";

    // Each begins where the search left the box: its first entry selected and shown, all of the
    // text selected. Typing the start of a listed name completes it, whatever its case.
    struct Case {
        const char* what;
        std::function<void(QLineEdit*)> act;
        QString shown;
    };
    const Case cases[] = {
        {"p, then Tab",
         [](QLineEdit* e) {
             QTest::keyClicks(e, "p");
             QTest::keyClick(e, Qt::Key_Tab);
         },
         "pbx-office.example"},
        {"P, then Enter",
         [](QLineEdit* e) {
             QTest::keyClicks(e, "P");
             QTest::keyClick(e, Qt::Key_Return);
         },
         "pbx-office.example"},
        {"p, then Save", [](QLineEdit* e) { QTest::keyClicks(e, "p"); }, "pbx-office.example"},
        {"p, then Delete drops the completion",
         [](QLineEdit* e) {
             QTest::keyClicks(e, "p");
             QTest::keyClick(e, Qt::Key_Delete);
         },
         "p"},
        {"a paste",
         [](QLineEdit* e) {
             QApplication::clipboard()->setText("10.0.0.9");
             QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
         },
         "10.0.0.9"},
        {"a deletion",
         [](QLineEdit* e) {
             QTest::keyClick(e, Qt::Key_End);
             for (int i = 0; i < 8; ++i)
                 QTest::keyClick(e, Qt::Key_Backspace);
         },
         "pbx-office"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window->selectHostNameEntry(0);
        record->settings.versions.corvane = "R5.2";
        boxesOf([&] { click(1008); });
        hosts->setFocus();
        hosts->lineEdit()->selectAll();
        c.act(hosts->lineEdit());
        const std::string taken = c.shown.left(15).toStdString();
        EXPECT_EQ(hosts->currentText(), c.shown);
        EXPECT_EQ(record->settings.zeb.hostName.view(), taken);
        EXPECT_TRUE(presenter->unsavedChanges());
        EXPECT_EQ(reportLine(1), "Corvane Version : unknown");
        EXPECT_EQ(boxesOf([&] { click(1008); }), std::vector<std::string>{});
        EXPECT_EQ(hosts->currentText(), c.shown) << "Save changed the box";
        EXPECT_NE(readFile(programDir + "KELM.conf").find("\r\nZEB_IP_HOSTNAME=" + taken + "\r\n"), std::string::npos);
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(WindowWorkTest, ClosingTheWindowEndsASearchOrATestAtOnce)
{
    RunningPbx pbx({"--http-hang", "--keep-sending", "100"}, "127.0.0.2");
    saveFile("127.0.0.2", 30); // a login would wait thirty seconds for the hanging PBX
    // Well under what closing would wait for otherwise: the rest of a search pass, which the
    // PBX's answers keep going until its limit of five seconds, or the login's thirty seconds.
    const auto atOnce = PbxSearchSettings().passLimit / 2;
    for (const int button : {1006, 1016}) {
        SCOPED_TRACE(button);
        show();
        click(button);
        // The search's probe or the login has reached the PBX.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return pbx.saw(button == 1016 ? " hold peer=" : "keep-sending to=", 0ms); }, 10000));
        const auto start = Clock::now();
        window->close(); // the close box
        EXPECT_LT(Clock::now() - start, atOnce);
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(waitCursor());
        QTest::qWait(100); // a result still queued would arrive now
        EXPECT_EQ(qobject_cast<QComboBox*>(control(1005))->count(), 0);
        presenter.reset();
        window.reset();
    }
    EXPECT_TRUE(pbx.saw(" release peer="));
}

TEST_F(WindowWorkTest, ClosingDuringAConnectThatCannotBeCutShortHidesTheWindowAtOnce)
{
    RunningPbx pbx({"--http-down"}, "127.0.0.2"); // answers the probe
    DroppingPort firewalled("127.0.0.2");
    ASSERT_TRUE(firewalled.ready());
    constexpr auto kConnectWait = 3000ms; // the login's connect waits this long for an answer that never comes
    saveFile("127.0.0.2", static_cast<int>(kConnectWait / 1s));
    show();
    HideWatch watch;
    window->installEventFilter(&watch);
    click(1016);
    ASSERT_TRUE(QTest::qWaitFor([] { return DroppingPort::attempted("127.0.0.2"); }, 10000)) << "no connect";
    const auto start = Clock::now();
    window->close();
    const auto took = Clock::now() - start;
    ASSERT_TRUE(watch.hiddenAt);
    // Well under the rest of the connect's wait, which a window hidden only after it would take.
    EXPECT_LT(*watch.hiddenAt - start, kConnectWait / 2)
        << "hidden only after " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
        << " ms of waiting for the connect";
    EXPECT_FALSE(waitCursor());
}

} // namespace
} // namespace kelm::test
