// The Debian package in a fresh Debian root file system booted with a real systemd: what it
// installs, the service that tallyconf registers from the program directory, an upgrade while the
// service meters the simulated PBX's calls, and a removal and a purge that keep the data files.
#include "tests/support/file_text.h"
#include "tests/support/systemd_container.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/systemd/test_configuration.h"

#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kelm::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kHostDir = "/mnt/kelm"; // where the container sees the test's files
constexpr const char* kUnitFile = "/etc/systemd/system/KELM.Service.service";
constexpr const char* kShippedUnit = "/usr/share/doc/kelm-metering/examples/KELM.Service.service";
constexpr const char* kStopTrace = "CKelmService::UnInitialization : close......";

// The one .deb in dir (make_test_packages.sh made it).
fs::path packageIn(const fs::path& dir)
{
    std::vector<fs::path> debs;
    if (fs::is_directory(dir))
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".deb")
                debs.push_back(entry.path());
    if (debs.size() != 1)
        throw std::runtime_error("expected one package in " + dir.string() + " (made by the CTest test package_build)");
    return debs.front();
}

// What ticket_audit says of the collector files in /opt/kelm against a journal of pbxsim.
struct TicketCounts {
    long callsMade = -1;
    long tickets = -1;
    long notYetFetched = -1;
    bool clean = false; // no duplicate, missing, out-of-order or unknown ticket
    std::string report;
    bool complete() const { return clean && notYetFetched == 0 && tickets == callsMade; }
};

// text as one word of a shell command.
std::string quoted(const std::string& text)
{
    std::string word = "'";
    for (const char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

long countAfter(const std::string& report, const std::string& label)
{
    const auto at = report.find(label);
    return at == std::string::npos ? -1 : std::stol(report.substr(at + label.size()));
}

class PackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        current_ = packageIn(fs::path(KELM_TEST_PACKAGES) / "current");
        upgrade_ = packageIn(fs::path(KELM_TEST_PACKAGES) / "upgrade");
        for (const fs::path& file : {current_, upgrade_, fs::path(KELM_PATH_pbxsim), fs::path(KELM_PATH_ticket_audit)})
            fs::copy_file(file, bound_ / file.filename());
        writeTestConfiguration(bound_.path());
        container_.emplace(bound_.path(), kHostDir);
    }

    static std::string inHostDir(const fs::path& file)
    {
        return std::string(kHostDir) + "/" + file.filename().string();
    }

    // A script that must succeed; its output.
    std::string sh(const std::string& script)
    {
        const auto result = container_->shell(script);
        EXPECT_EQ(result.status, exitedWith(0)) << script << "\n" << result.output;
        return result.output;
    }
    bool holds(const std::string& script) { return container_->shell(script).status.success(); }

    SystemdContainer::Result apt(const std::string& arguments)
    {
        return container_->shell("DEBIAN_FRONTEND=noninteractive apt-get -y " + arguments, 300s);
    }

    std::string unit(const std::string& property)
    {
        auto value = container_->run({"systemctl", "show", "-P", property, "KELM.Service.service"}).output;
        if (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    }

    // What the service said when it would not run: its journal and the end of its trace log.
    std::string serviceLog()
    {
        return "\n" + container_
                          ->shell("journalctl -b --no-pager -u KELM.Service.service | tail -n 40; "
                                  "tail -n 40 /opt/kelm/LOG.txt")
                          .output;
    }

    std::string installedVersion() { return sh("dpkg-query -W -f='${Version}' kelm-metering"); }

    // Clean stops of the service, as its trace log tells them.
    int stopsTraced() { return std::stoi(sh(std::string("grep -c '") + kStopTrace + "' /opt/kelm/LOG.txt || true")); }

    TicketCounts audit(const std::string& journal)
    {
        TicketCounts counts;
        const auto result = container_->run({"/root/ticket_audit", journal, "/opt/kelm"});
        counts.report = result.output;
        counts.callsMade = countAfter(result.output, "calls made:");
        counts.tickets = countAfter(result.output, "tickets written:");
        counts.notYetFetched = countAfter(result.output, "not yet fetched:");
        counts.clean = result.status.success();
        return counts;
    }

    // Waits until the service has ticketed every call of journal; the counts then.
    TicketCounts meteredAll(const std::string& journal)
    {
        TicketCounts counts;
        waitUntil([&] { return (counts = audit(journal)).complete(); }, 60s, 250ms);
        return counts;
    }

    SystemdContainer::Result dpkg(const std::string& arguments)
    {
        return container_->shell("dpkg " + arguments + " 2>&1", 300s);
    }

    // The registration an administrator makes by hand from the package's example, running: the
    // service waits for a PBX that is not there.
    void registerAndStartByHand()
    {
        sh(std::string("install -m 0600 ") + kHostDir + "/KELM.conf /opt/kelm/ && install -m 0644 " + kShippedUnit +
           " /etc/systemd/system/ && systemctl daemon-reload && systemctl enable --quiet --now KELM.Service.service");
        ASSERT_EQ(unit("ActiveState"), "active");
    }

    // tallyconf as the administrator opens it, as root on an X display (Xvfb, started at the first
    // call): its first start registers the service. Closed again once the registration is there.
    void registerThroughTallyconf()
    {
        if (!holds("systemctl is-active -q xvfb")) {
            const auto xvfb = container_->installOffline({"xvfb"});
            ASSERT_EQ(xvfb.status, exitedWith(0)) << xvfb.output;
            sh("systemd-run --unit=xvfb Xvfb :5 -screen 0 1024x768x24 -nolisten tcp");
            ASSERT_TRUE(waitUntil([&] { return holds("test -S /tmp/.X11-unix/X5"); }, 10s));
        }
        sh("systemd-run --unit=tallyconf -p Environment=DISPLAY=:5 -p StandardOutput=file:/root/tallyconf.out "
           "/opt/kelm/tallyconf");
        EXPECT_TRUE(waitUntil([&] { return unit("UnitFileState") == "enabled"; }, 30s))
            << sh("systemctl status tallyconf; cat /root/tallyconf.out");
        sh("systemctl stop tallyconf");
    }

    // pbxsim as a transient unit, once it has opened its ports.
    void startPbx(const std::string& name, const std::string& options)
    {
        sh("systemd-run --unit=" + name + " -p StandardOutput=file:/root/" + name + ".out /root/pbxsim " + options);
        ASSERT_TRUE(waitUntil([&] { return holds("grep -q ' start ' /root/" + name + ".out"); }, 10s))
            << sh("cat /root/" + name + ".out");
    }

    TempDir bound_;
    fs::path current_;
    fs::path upgrade_;
    std::optional<SystemdContainer> container_;
};

TEST_F(PackageTest, InstallsMetersUpgradesAndIsRemovedAndPurgedKeepingEveryTicket)
{
    // A fresh system: none of what the package brings is there yet.
    const std::string dependencies = "libxml2 libgsoap-2.8.124 libqt6widgets6";
    EXPECT_FALSE(holds("test -e /opt/kelm || dpkg -s " + dependencies));
    const auto installed = container_->installOffline({inHostDir(current_)});
    ASSERT_EQ(installed.status, exitedWith(0)) << installed.output;
    EXPECT_EQ(installedVersion(), KELM_VERSION);
    EXPECT_TRUE(holds("dpkg -s " + dependencies + " >/dev/null")) << "dependencies not installed";

    // Every file of the package with its mode, no data file among them, and its own directories.
    EXPECT_EQ(sh("dpkg -L kelm-metering | sort | while read -r p; do [ -d \"$p\" ] || echo \"$p\"; done | "
                 "xargs stat -c '%A %U:%G %n'"),
              "-rwxr-xr-x root:root /opt/kelm/tallyconf\n"
              "-rwxr-xr-x root:root /opt/kelm/tallyconf-launch\n"
              "-rwxr-xr-x root:root /opt/kelm/tallyctl\n"
              "-rwxr-xr-x root:root /opt/kelm/tallysvc\n"
              "lrwxrwxrwx root:root /usr/sbin/tallyctl\n"
              "-rw-r--r-- root:root /usr/share/applications/kelm-tallyconf.desktop\n"
              "-rw-r--r-- root:root /usr/share/bash-completion/completions/tallyctl\n"
              "-rw-r--r-- root:root /usr/share/doc/kelm-metering/changelog.gz\n"
              "-rw-r--r-- root:root /usr/share/doc/kelm-metering/copyright\n"
              "-rw-r--r-- root:root /usr/share/doc/kelm-metering/examples/KELM.Service.service\n"
              "-rw-r--r-- root:root /usr/share/icons/hicolor/128x128/apps/kelm-tallyconf.png\n"
              "-rw-r--r-- root:root /usr/share/icons/hicolor/16x16/apps/kelm-tallyconf.png\n"
              "-rw-r--r-- root:root /usr/share/icons/hicolor/22x22/apps/kelm-tallyconf.png\n"
              "-rw-r--r-- root:root /usr/share/icons/hicolor/24x24/apps/kelm-tallyconf.png\n"
              "-rw-r--r-- root:root /usr/share/icons/hicolor/256x256/apps/kelm-tallyconf.png\n"
              "-rw-r--r-- root:root /usr/share/icons/hicolor/32x32/apps/kelm-tallyconf.png\n"
              "-rw-r--r-- root:root /usr/share/icons/hicolor/48x48/apps/kelm-tallyconf.png\n"
              "-rw-r--r-- root:root /usr/share/icons/hicolor/64x64/apps/kelm-tallyconf.png\n"
              "-rw-r--r-- root:root /usr/share/icons/hicolor/scalable/apps/kelm-tallyconf.svg\n"
              "-rw-r--r-- root:root /usr/share/lintian/overrides/kelm-metering\n"
              "-rw-r--r-- root:root /usr/share/man/man8/tallyconf.8.gz\n"
              "-rw-r--r-- root:root /usr/share/man/man8/tallyctl.8.gz\n"
              "-rw-r--r-- root:root /usr/share/man/man8/tallysvc.8.gz\n"
              "-rw-r--r-- root:root /usr/share/polkit-1/actions/org.kelm.tallyconf.policy\n");
    EXPECT_EQ(sh("stat -c '%A %U:%G %n' /opt/kelm /usr/share/doc/kelm-metering"),
              "drwxr-xr-x root:root /opt/kelm\n"
              "drwxr-xr-x root:root /usr/share/doc/kelm-metering\n");
    // Whatever names a program names it where the package put it.
    EXPECT_EQ(sh(std::string("grep '^ExecStart=' ") + kShippedUnit), "ExecStart=/opt/kelm/tallysvc\n");
    EXPECT_EQ(sh("grep '^Exec=' /usr/share/applications/kelm-tallyconf.desktop"), "Exec=/opt/kelm/tallyconf-launch\n");
    EXPECT_EQ(sh("grep '^program=' /opt/kelm/tallyconf-launch"), "program=/opt/kelm/tallyconf\n");
    EXPECT_EQ(sh("grep -o 'exec.path\">[^<]*' /usr/share/polkit-1/actions/org.kelm.tallyconf.policy"),
              "exec.path\">/opt/kelm/tallyconf\n");
    // The package registers, enables and starts nothing.
    EXPECT_EQ(unit("LoadState"), "not-found");

    // The administrator opens tallyconf, which registers the service from the program directory
    // (enabled, not started), and starts the service against the PBX.
    sh(std::string("install -m 0600 ") + kHostDir + "/KELM.conf /opt/kelm/ && cp " + kHostDir + "/pbxsim " + kHostDir +
       "/ticket_audit /root/");
    registerThroughTallyconf();
    EXPECT_EQ(unit("ActiveState"), "inactive");
    EXPECT_TRUE(holds(std::string("cmp ") + kUnitFile + " " + kShippedUnit)) << "two unit texts";
    startPbx("pbx1", "--initial-calls 20 --journal /root/calls1.txt");
    sh("systemctl start KELM.Service.service");
    const auto before = meteredAll("/root/calls1.txt");
    ASSERT_TRUE(before.complete()) << before.report << sh("cat /opt/kelm/LOG.txt");
    std::cout << "before the upgrade: pbxsim made " << before.callsMade << " calls, the collector files hold "
              << before.tickets << " tickets\n"
              << before.report;

    // The files as an earlier version made them, for every account to read.
    sh("chmod 0644 /opt/kelm/LOG.txt /opt/kelm/TicketCollector.xml");

    // The upgrade stops the running service cleanly and starts it again from the new program.
    const auto pidBefore = unit("MainPID");
    const auto upgraded = container_->installOffline({inHostDir(upgrade_)});
    ASSERT_EQ(upgraded.status, exitedWith(0)) << upgraded.output;
    EXPECT_EQ(installedVersion(), std::string(KELM_VERSION) + "-2");
    EXPECT_EQ(stopsTraced(), 1);
    EXPECT_EQ(sh("stat -c '%a %n' /opt/kelm/LOG.txt /opt/kelm/TicketCollector.xml"),
              "640 /opt/kelm/LOG.txt\n640 /opt/kelm/TicketCollector.xml\n");
    EXPECT_TRUE(holds("grep -q ' logout session=' /root/pbx1.out"));
    ASSERT_TRUE(waitUntil([&] { return unit("ActiveState") == "active"; }, 30s)) << unit("ActiveState") << serviceLog();
    const auto pidAfter = unit("MainPID");
    EXPECT_NE(pidAfter, pidBefore);
    EXPECT_EQ(sh("readlink /proc/" + pidAfter + "/exe"), "/opt/kelm/tallysvc\n") << "the old program still runs";

    // The restarted service fetches the same calls again and writes none of them twice; then the
    // PBX, restarted with its log, makes new calls, which it meters.
    EXPECT_TRUE(waitUntil(
        [&] {
            return holds("awk '/ login session=/ { n++; l = NR } / fetch session=/ { f = NR } "
                         "END { exit !(n >= 2 && f > l) }' /root/pbx1.out");
        },
        30s))
        << sh("cat /root/pbx1.out");
    const auto refetched = audit("/root/calls1.txt");
    EXPECT_TRUE(refetched.complete()) << refetched.report;
    sh("systemctl stop pbx1");
    startPbx("pbx2", "--start-log /root/calls1.txt --initial-calls 15 --journal /root/calls2.txt");
    const auto after = meteredAll("/root/calls2.txt");
    ASSERT_TRUE(after.complete()) << after.report << sh("tail -n 50 /opt/kelm/LOG.txt");
    EXPECT_EQ(after.callsMade, before.callsMade + 15);
    std::cout << "after the upgrade: pbxsim made " << after.callsMade << " calls (" << before.callsMade
              << " of them before it), the collector files hold " << after.tickets << " tickets\n"
              << after.report;

    // Removal stops the service cleanly and keeps the data files and the registration, which
    // does not start while the program is absent.
    const auto removed = apt("remove kelm-metering");
    ASSERT_EQ(removed.status, exitedWith(0)) << removed.output;
    EXPECT_EQ(unit("ActiveState"), "inactive");
    EXPECT_EQ(unit("Result"), "success");
    EXPECT_EQ(stopsTraced(), 2);
    EXPECT_FALSE(holds("test -e /opt/kelm/tallysvc"));
    EXPECT_EQ(sh("stat -c '%a' /opt/kelm/KELM.conf"), "600\n");
    EXPECT_TRUE(holds("test -s /opt/kelm/LOG.txt && test -s /opt/kelm/TicketCollector.xml"));
    EXPECT_EQ(audit("/root/calls2.txt").tickets, after.tickets);
    EXPECT_EQ(sh("systemctl is-enabled KELM.Service.service"), "enabled\n");
    sh("systemctl start KELM.Service.service");
    EXPECT_EQ(unit("ActiveState"), "inactive");
    EXPECT_EQ(unit("ConditionResult"), "no");

    // Installed again, the registration is live as it was; the package starts nothing.
    const auto reinstalled = container_->installOffline({inHostDir(upgrade_)});
    ASSERT_EQ(reinstalled.status, exitedWith(0)) << reinstalled.output;
    EXPECT_EQ(unit("ActiveState"), "inactive");
    EXPECT_EQ(unit("DropInPaths").find("kelm-metering-removed.conf"), std::string::npos);
    sh("systemctl start KELM.Service.service");
    EXPECT_EQ(unit("ActiveState"), "active");

    // Purge while it runs: stopped cleanly, the registration of the package's program gone, every
    // data file kept, and the administrator told where they are.
    const auto purged = apt("purge kelm-metering");
    ASSERT_EQ(purged.status, exitedWith(0)) << purged.output;
    EXPECT_NE(purged.output.find("kelm-metering: the data files were kept in /opt/kelm"), std::string::npos)
        << purged.output;
    EXPECT_EQ(stopsTraced(), 3);
    EXPECT_FALSE(holds(std::string("test -e ") + kUnitFile + " || test -e " + kUnitFile +
                       ".d || "
                       "ls /etc/systemd/system/*.wants | grep -q KELM"));
    EXPECT_EQ(unit("LoadState"), "not-found");
    EXPECT_FALSE(holds("dpkg -s kelm-metering"));
    EXPECT_TRUE(holds("test -f /opt/kelm/KELM.conf && test -s /opt/kelm/LOG.txt && "
                      "test -s /opt/kelm/TicketCollector.xml"));
    const auto kept = audit("/root/calls2.txt");
    EXPECT_TRUE(kept.complete() && kept.tickets == after.tickets) << kept.report;
    EXPECT_TRUE(container_->powerOff());
}

// A machine without a desktop, set up from nothing with tallyctl alone, from the PATH: the
// settings, the password from standard input, the registration and the start; it meters the PBX's
// calls, its status says so, and its stop stops the service.
TEST_F(PackageTest, TallyctlAloneSetsUpStartsAndStopsTheService)
{
    const auto installed = container_->installOffline({inHostDir(current_)});
    ASSERT_EQ(installed.status, exitedWith(0)) << installed.output;
    EXPECT_EQ(sh("readlink /usr/sbin/tallyctl; command -v tallyctl"), "/opt/kelm/tallyctl\n/usr/sbin/tallyctl\n");
    sh(std::string("cp ") + kHostDir + "/pbxsim " + kHostDir + "/ticket_audit /root/");

    // In this order nothing is missing after either step: neither has anything to say.
    EXPECT_EQ(sh("echo secret | tallyctl password 2>&1"), "");
    EXPECT_EQ(sh("tallyctl set ZEB_IP_HOSTNAME=127.0.0.1 ZEB_TIMEOUT=3 CALLLOG_UPDATE_TIMER=1 2>&1"), "");
    EXPECT_EQ(sh("stat -c '%a' /opt/kelm/KELM.conf"), "600\n");
    const auto unregistered = container_->shell("tallyctl status");
    EXPECT_EQ(unregistered.status, exitedWith(1));
    EXPECT_EQ(unregistered.output, "state: unknown (not registered with systemd)\n");
    EXPECT_EQ(sh("tallyctl register 2>&1"), "tallyctl register: registered KELM.Service.service for "
                                              "/opt/kelm/tallysvc, enabled (it starts at boot); not started.\n");
    EXPECT_EQ(sh("systemctl is-enabled KELM.Service.service"), "enabled\n");
    EXPECT_EQ(unit("ActiveState"), "inactive");
    EXPECT_TRUE(holds(std::string("cmp ") + kUnitFile + " " + kShippedUnit)) << "two unit texts";

    startPbx("pbx1", "--initial-calls 20 --journal /root/calls1.txt");
    // The connection test against it, its version report saved.
    const auto tested = sh("tallyctl test");
    EXPECT_EQ(tested.rfind("Corvane Version : ", 0), 0u) << tested;
    EXPECT_NE(sh("tallyctl show").find("# version report\n" + tested), std::string::npos) << tested;
    sh("tallyctl start");
    const auto metered = meteredAll("/root/calls1.txt");
    EXPECT_TRUE(metered.complete()) << metered.report << sh("cat /opt/kelm/LOG.txt");
    EXPECT_EQ(unit("ActiveState"), "active");
    EXPECT_EQ(sh("tallyctl status | head -n 1"), "state: running\n");
    EXPECT_EQ(sh("tallyctl status --json | grep -o '\"state\": \"[a-z ]*\"'"), "\"state\": \"running\"\n");

    sh("tallyctl stop");
    EXPECT_TRUE(waitUntil([&] { return unit("ActiveState") == "inactive"; }, 30s)) << unit("ActiveState");
    EXPECT_EQ(unit("Result") + " " + unit("ExecMainStatus"), "success 0") << "not the clean stop";
    EXPECT_EQ(sh("tallyctl status | head -n 1"), "state: not running\n");
    EXPECT_TRUE(container_->powerOff());
}

// The trace log and the collector files that an earlier version made 0644 become 0640, in the
// program directory and in the collector directory of KELM.conf, their content untouched; what is
// not a call record, a link planted among them and a directory that others may write stay as they
// are.
TEST_F(PackageTest, AnUpgradeMakesTheCallRecordsOfAnEarlierVersionPrivate)
{
    const auto installed = container_->installOffline({inHostDir(current_)});
    ASSERT_EQ(installed.status, exitedWith(0)) << installed.output;
    const std::string records = "/opt/kelm/LOG.txt /opt/kelm/LOG.txt.1 /opt/kelm/TicketCollector.xml "
                                "/srv/tickets/TicketCollector.xml /srv/tickets/TicketCollector_20240101_120000.xml "
                                "/srv/tickets/TicketCollector_20240101_120000_1.xml "
                                "/srv/tickets/TicketCollector.damaged_20240101_120000.xml";
    const std::string others = "/opt/kelm/notes.txt /srv/tickets/other.xml /srv/tickets/TicketCollector_0.xml";
    sh(std::string("install -m 0600 ") + kHostDir + "/KELM.conf /opt/kelm/ && " +
       "sed -i 's|^METERING_COLLECTOR_DIR=.*|METERING_COLLECTOR_DIR=/srv/tickets|' /opt/kelm/KELM.conf && "
       "mkdir /srv/tickets && for f in " + records + " " + others + "; do echo \"$f\" >\"$f\"; chmod 0644 \"$f\"; done && "
       "chmod 0600 /srv/tickets/TicketCollector_0.xml && "
       "echo elsewhere >/root/elsewhere && chmod 0644 /root/elsewhere && "
       "ln -s /root/elsewhere /srv/tickets/TicketCollector_20240102_120000.xml");
    const std::string contents = sh("sha256sum " + records + " " + others);

    const auto upgraded = dpkg("-i " + inHostDir(upgrade_));
    ASSERT_EQ(upgraded.status, exitedWith(0)) << upgraded.output;
    EXPECT_EQ(sh("for f in " + records + "; do stat -c '%a' \"$f\"; done | sort -u"), "640\n");
    EXPECT_EQ(sh("stat -c '%a %n' " + others + " /root/elsewhere /opt/kelm/KELM.conf"),
              "644 /opt/kelm/notes.txt\n644 /srv/tickets/other.xml\n600 /srv/tickets/TicketCollector_0.xml\n"
              "644 /root/elsewhere\n600 /opt/kelm/KELM.conf\n");
    EXPECT_EQ(sh("sha256sum " + records + " " + others), contents);

    // Where anybody may swap a name for a link, nothing is changed, and the administrator is told.
    sh("sed -i 's|^METERING_COLLECTOR_DIR=.*|METERING_COLLECTOR_DIR=/srv/open|' /opt/kelm/KELM.conf && "
       "mkdir -m 0777 /srv/open && echo x >/srv/open/TicketCollector.xml && chmod 0644 /srv/open/TicketCollector.xml");
    const auto again = dpkg("-i " + inHostDir(upgrade_));
    ASSERT_EQ(again.status, exitedWith(0)) << again.output;
    EXPECT_EQ(sh("stat -c '%a' /srv/open/TicketCollector.xml"), "644\n");
    EXPECT_NE(again.output.find("/srv/open is writable by others"), std::string::npos) << again.output;
    EXPECT_TRUE(container_->powerOff());
}

// A service registered for a tallysvc in another directory is the administrator's own: removing
// and purging the package neither stop it nor touch its registration.
TEST_F(PackageTest, LeavesAServiceRegisteredForAnotherDirectoryAlone)
{
    const auto installed = container_->installOffline({inHostDir(current_)});
    ASSERT_EQ(installed.status, exitedWith(0)) << installed.output;
    sh(std::string("mkdir /srv/other && cp /opt/kelm/tallysvc /srv/other/ && install -m 0600 ") + kHostDir +
       "/KELM.conf /srv/other/ && sed 's|/opt/kelm/|/srv/other/|' " + kShippedUnit + " >" + kUnitFile +
       " && systemctl daemon-reload && systemctl enable KELM.Service.service && "
       "systemctl start KELM.Service.service");
    const auto registration = sh(std::string("cat ") + kUnitFile);
    const auto pid = unit("MainPID");

    const auto purged = apt("purge kelm-metering");
    ASSERT_EQ(purged.status, exitedWith(0)) << purged.output;
    EXPECT_EQ(unit("ActiveState"), "active");
    EXPECT_EQ(unit("MainPID"), pid);
    EXPECT_EQ(sh(std::string("cat ") + kUnitFile), registration);
    EXPECT_EQ(unit("DropInPaths"), "");
    EXPECT_EQ(sh("systemctl is-enabled KELM.Service.service"), "enabled\n");
    // Nothing of the package's is left where no data was made.
    EXPECT_FALSE(holds("test -e /opt/kelm"));
    EXPECT_TRUE(container_->powerOff());
}

// An upgrade that fails after prerm stopped the service brings the old program back and the
// service with it; so does a reinstallation of the same version.
TEST_F(PackageTest, AFailedUpgradeAndAReinstallationStartTheServiceAgain)
{
    const auto installed = container_->installOffline({inHostDir(current_)});
    ASSERT_EQ(installed.status, exitedWith(0)) << installed.output;
    registerAndStartByHand();

    auto pid = unit("MainPID");
    const auto reinstalled = dpkg("-i " + inHostDir(current_));
    ASSERT_EQ(reinstalled.status, exitedWith(0)) << reinstalled.output;
    ASSERT_TRUE(waitUntil([&] { return unit("ActiveState") == "active"; }, 30s)) << unit("ActiveState") << serviceLog();
    EXPECT_NE(unit("MainPID"), pid);

    // A higher version whose preinst fails: dpkg runs the old postinst with abort-upgrade.
    sh("dpkg-deb -R " + inHostDir(upgrade_) +
       " /root/broken && printf '#!/bin/sh\\nexit 1\\n' "
       ">/root/broken/DEBIAN/preinst && chmod 0755 /root/broken/DEBIAN/preinst && "
       "sed -i 's/^Version: .*/Version: " KELM_VERSION "-3/' /root/broken/DEBIAN/control && "
       "dpkg-deb -b /root/broken /root/broken.deb");
    pid = unit("MainPID");
    const auto failed = dpkg("-i /root/broken.deb");
    EXPECT_NE(failed.status, exitedWith(0)) << failed.output;
    EXPECT_EQ(sh("dpkg-query -W -f='${Status} ${Version}' kelm-metering"), "install ok installed " KELM_VERSION);
    ASSERT_TRUE(waitUntil([&] { return unit("ActiveState") == "active"; }, 30s)) << unit("ActiveState") << serviceLog();
    EXPECT_NE(unit("MainPID"), pid) << "not stopped for the upgrade";
    EXPECT_FALSE(holds("test -e /run/kelm-metering.restart"));
    EXPECT_TRUE(container_->powerOff());
}

// Where the service may not be stopped or started (policy-rc.d, a start that systemd refuses) or
// systemd does not run (a chroot), the maintainer scripts still succeed and keep the registration
// right.
TEST_F(PackageTest, SucceedsWhereTheServiceCannotBeControlled)
{
    const auto installed = container_->installOffline({inHostDir(current_)});
    ASSERT_EQ(installed.status, exitedWith(0)) << installed.output;
    registerAndStartByHand();
    const auto installedOk = [&] { return sh("dpkg-query -W -f='${Status}' kelm-metering"); };

    // policy-rc.d forbids: the running service is neither stopped nor started.
    auto pid = unit("MainPID");
    sh("printf '#!/bin/sh\\nexit 101\\n' >/usr/sbin/policy-rc.d && chmod 0755 /usr/sbin/policy-rc.d");
    auto result = dpkg("-i " + inHostDir(upgrade_));
    EXPECT_EQ(result.status, exitedWith(0)) << result.output;
    EXPECT_EQ(unit("MainPID"), pid);
    sh("rm /usr/sbin/policy-rc.d && systemctl restart KELM.Service.service");

    // systemd refuses the start after the upgrade: the package is configured all the same and the
    // administrator told.
    sh("mkdir -p /etc/systemd/system/KELM.Service.service.d && printf '[Unit]\\nRefuseManualStart=yes\\n' "
       ">/etc/systemd/system/KELM.Service.service.d/admin.conf && systemctl daemon-reload");
    result = dpkg("-i " + inHostDir(current_));
    EXPECT_EQ(result.status, exitedWith(0)) << result.output;
    EXPECT_EQ(installedOk(), "install ok installed");
    EXPECT_NE(result.output.find("was not started again"), std::string::npos) << result.output;
    EXPECT_EQ(unit("ActiveState"), "inactive");
    sh("rm -r /etc/systemd/system/KELM.Service.service.d && systemctl daemon-reload");

    // A systemd that runs but cannot be reached: the reloads warn, the package is removed and
    // installed all the same.
    // (systemctl falls back to the system bus when systemd's own socket is gone.)
    const std::string unreachable = "unshare --mount sh -ec 'mount -t tmpfs none /run/systemd && "
                                    "mount -t tmpfs none /run/dbus && mkdir /run/systemd/system && dpkg ";
    for (const auto& step : std::vector<std::string>{"-r kelm-metering", "-i " + inHostDir(current_)}) {
        result = container_->shell(unreachable + step + "' 2>&1", 300s);
        EXPECT_EQ(result.status, exitedWith(0)) << step << "\n" << result.output;
        EXPECT_NE(result.output.find("systemd could not reload its units"), std::string::npos) << result.output;
    }
    sh("systemctl daemon-reload");

    // No systemd, as in a chroot: removal, installation and purge work on the files alone.
    const std::string noSystemd = "unshare --mount sh -ec 'mount -t tmpfs none /run/systemd && dpkg ";
    const std::string dropIn = "/etc/systemd/system/KELM.Service.service.d/kelm-metering-removed.conf";
    const std::vector<std::string> steps{"-r kelm-metering", "-i " + inHostDir(current_), "-r kelm-metering"};
    for (const auto& step : steps) {
        result = container_->shell(noSystemd + step + "' 2>&1", 300s);
        EXPECT_EQ(result.status, exitedWith(0)) << step << "\n" << result.output;
        EXPECT_EQ(holds("test -f " + dropIn), step.starts_with("-r")) << step;
    }
    result = container_->shell(noSystemd + "-P kelm-metering' 2>&1", 300s);
    EXPECT_EQ(result.status, exitedWith(0)) << result.output;
    EXPECT_FALSE(holds(std::string("test -e ") + kUnitFile + " || test -e " + kUnitFile +
                       ".d || ls /etc/systemd/system/*.wants | grep -q KELM"));
    EXPECT_TRUE(holds("test -f /opt/kelm/KELM.conf"));
    EXPECT_TRUE(container_->powerOff());
}

// The administrator moved the program directory, or all of /opt, to another disk and left a link
// in its place. tallyconf registers the program by its real path; the package still knows it as
// its own, and its removal keeps the link that dpkg would delete.
struct MovedDirectory {
    const char* name;
    const char* setup;   // run before the installation
    const char* link;    // the administrator's link
    const char* realDir; // where the programs and the data really are
    const char* kept;    // a file that must stay reachable through the link
};

// Names the case in CTest's list instead of its bytes.
void PrintTo(const MovedDirectory& moved, std::ostream* out)
{
    *out << moved.name;
}

class PackageMovedDirectoryTest : public PackageTest, public ::testing::WithParamInterface<MovedDirectory> {};

TEST_P(PackageMovedDirectoryTest, IsStillThePackagesProgramAndKeepsTheLink)
{
    const auto& moved = GetParam();
    sh(moved.setup);
    const std::string link = quoted(moved.link);
    const std::string linkTarget = sh("readlink " + link);
    const std::string realProgram = std::string(moved.realDir) + "/tallysvc";
    const auto installed = container_->installOffline({inHostDir(current_)});
    ASSERT_EQ(installed.status, exitedWith(0)) << installed.output;
    sh(std::string("install -m 0600 ") + kHostDir + "/KELM.conf /opt/kelm/");
    registerThroughTallyconf();
    // Registered by its real path, as systemd reads the unit file (escaped there where it must be).
    EXPECT_NE(unit("ExecStart").find("path=" + realProgram + " ;"), std::string::npos) << unit("ExecStart");
    sh("systemctl start KELM.Service.service");

    // The upgrade stops the service and starts the new program.
    const auto pid = unit("MainPID");
    const auto upgraded = container_->installOffline({inHostDir(upgrade_)});
    ASSERT_EQ(upgraded.status, exitedWith(0)) << upgraded.output;
    ASSERT_TRUE(waitUntil([&] { return unit("ActiveState") == "active"; }, 30s)) << unit("ActiveState") << serviceLog();
    EXPECT_NE(unit("MainPID"), pid);
    EXPECT_EQ(sh("readlink /proc/" + unit("MainPID") + "/exe"), realProgram + "\n");

    // The removal keeps the link, and the registration does not start without the program.
    const auto removed = apt("remove kelm-metering");
    ASSERT_EQ(removed.status, exitedWith(0)) << removed.output;
    EXPECT_EQ(sh("readlink " + link), linkTarget);
    EXPECT_NE(unit("DropInPaths").find("kelm-metering-removed.conf"), std::string::npos);
    sh("systemctl start KELM.Service.service");
    EXPECT_EQ(unit("ConditionResult"), "no");

    // The purge deletes the registration and says where the data really is.
    const auto purged = apt("purge kelm-metering");
    ASSERT_EQ(purged.status, exitedWith(0)) << purged.output;
    EXPECT_NE(purged.output.find(std::string("kept in /opt/kelm (that is ") + moved.realDir + ")"), std::string::npos)
        << purged.output;
    EXPECT_FALSE(holds(std::string("test -e ") + kUnitFile));
    EXPECT_EQ(sh("readlink " + link), linkTarget);
    EXPECT_TRUE(holds("test -f " + quoted(std::string(moved.realDir) + "/KELM.conf") + " && test -f " +
                      quoted(std::string(moved.realDir) + "/TicketCollector.xml") + " && test -f " +
                      quoted(moved.kept)));
    EXPECT_TRUE(container_->powerOff());
}

INSTANTIATE_TEST_SUITE_P(
    Links, PackageMovedDirectoryTest,
    ::testing::Values(MovedDirectory{"ProgramDirectory", "mkdir -p /srv/kelm /opt && ln -s /srv/kelm /opt/kelm",
                                     "/opt/kelm", "/srv/kelm", "/opt/kelm/KELM.conf"},
                      MovedDirectory{
                          "Opt",
                          "mkdir -p /srv/opt/other && touch /srv/opt/other/keep && rm -rf /opt && ln -s /srv/opt /opt",
                          "/opt", "/srv/opt/kelm", "/opt/other/keep"},
                      // A real path that the unit file must escape: a space and a specifier.
                      MovedDirectory{"SpaceAndPercent",
                                     "mkdir -p '/srv/KELM 100%/kelm' /opt && ln -s '/srv/KELM 100%/kelm' /opt/kelm",
                                     "/opt/kelm", "/srv/KELM 100%/kelm", "/opt/kelm/KELM.conf"}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
