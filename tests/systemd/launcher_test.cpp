// The menu entry's command on a user's Wayland session, with the package installed in a container
// booted with a real systemd. The session: weston with Xwayland, run as the user "ann", whose X
// server admits only ann (as a desktop's Xwayland does); weston draws into an Xvfb, the stand-in
// for a screen. The test clicks and types as ann, through Xwayland's XTEST: events sent into the
// Xvfb had to cross weston first, which on a loaded machine lost them for minutes. A polkit rule
// lets ann pass without a password.
#include "tests/support/systemd_container.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

namespace {

using namespace kelm::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kHostDir = "/mnt/kelm";
constexpr const char* kEntry = "/usr/share/applications/kelm-tallyconf.desktop";
// What weston and the dialog's session see.
constexpr const char* kSession = "XDG_RUNTIME_DIR=/run/user/1000 WAYLAND_DISPLAY=wayland-1 DISPLAY=:0";

fs::path packageIn(const fs::path& dir)
{
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".deb")
            return entry.path();
    throw std::runtime_error("no package in " + dir.string() + " (made by the CTest test package_build)");
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto deb = packageIn(fs::path(KELM_TEST_PACKAGES) / "current");
        fs::copy_file(deb, bound_ / deb.filename());
        container_.emplace(bound_.path(), kHostDir);
        // The package with what it recommends, and the session.
        const auto installed = container_->installOffline({std::string(kHostDir) + "/" + deb.filename().string(),
                                                           "pkexec", "polkitd", "x11-xserver-utils",
                                                           "fonts-dejavu-extra", "weston", "xwayland", "xvfb",
                                                           "x11-utils", "xdotool"});
        ASSERT_EQ(installed.status, exitedWith(0)) << installed.output;
        sh("useradd -m -u 1000 ann && install -d -o ann -g ann -m 0700 /run/user/1000 && "
           "mkdir -p /etc/polkit-1/rules.d && cat >/etc/polkit-1/rules.d/50-kelm-test.rules <<'EOF'\n"
           "polkit.addRule(function(action, subject) {\n"
           "    if (action.id == 'org.kelm.tallyconf.run' && subject.user == 'ann')\n"
           "        return polkit.Result.YES;\n"
           "});\n"
           "EOF");
        sh("systemd-run --unit=screen Xvfb :9 -screen 0 1024x768x24 -nolisten tcp");
        ASSERT_TRUE(waitUntil([&] { return holds("test -S /tmp/.X11-unix/X9"); }, 10s));
        sh("systemd-run --unit=weston --uid=ann -p Environment=XDG_RUNTIME_DIR=/run/user/1000 "
           "-p Environment=DISPLAY=:9 -p StandardOutput=file:/root/weston.log -p StandardError=file:/root/weston.log "
           "weston --backend=x11-backend.so --use-pixman --width=1024 --height=768 --socket=wayland-1 --xwayland "
           "--debug");
        ASSERT_TRUE(waitUntil([&] { return admitted().find("SI:localuser:ann") != std::string::npos; }, 20s))
            << sh("cat /root/weston.log");
        ASSERT_FALSE(rootReachesDisplay()) << "Xwayland admits root before the test: " << admitted();
    }

    std::string sh(const std::string& script)
    {
        const auto result = container_->shell(script);
        EXPECT_EQ(result.status, exitedWith(0)) << script << "\n" << result.output;
        return result.output;
    }
    bool holds(const std::string& script) { return container_->shell(script).status.success(); }
    std::string asAnn(const std::string& script)
    {
        return container_->run({"runuser", "-u", "ann", "--", "sh", "-c", std::string("export ") + kSession + "; " + script})
            .output;
    }

    // The X server's access list, as ann's xhost shows it.
    std::string admitted() { return asAnn("xhost"); }
    // Whether a root X client gets in, without any cookie.
    bool rootReachesDisplay() { return holds("DISPLAY=:0 xdpyinfo >/dev/null 2>&1"); }

    // The menu entry's command, run by ann in her session (or in an X11 session: sessionType).
    void launch(const std::string& unit, const std::string& sessionType = "wayland")
    {
        const std::string exec = sh(std::string("sed -n 's/^Exec=//p' ") + kEntry);
        std::string env = "-p Environment=XDG_RUNTIME_DIR=/run/user/1000 -p Environment=DISPLAY=:0 "
                          "-p Environment=XDG_SESSION_TYPE=" + sessionType + " ";
        if (sessionType == "wayland")
            env += "-p Environment=WAYLAND_DISPLAY=wayland-1 ";
        sh("systemd-run --unit=" + unit + " --uid=ann " + env + "-p StandardOutput=file:/root/" + unit +
           ".log -p StandardError=file:/root/" + unit + ".log " + exec.substr(0, exec.find('\n')));
    }
    bool ended(const std::string& unit)
    {
        return waitUntil([&] { return !holds("systemctl is-active -q " + unit); }, 20s);
    }

    // Where the dialog's window is on the screen, once it shows and has stopped moving (the
    // window manager places it after it is mapped; on a busy machine that can take a while, so
    // "stopped" means the same place over two seconds).
    std::optional<std::pair<int, int>> dialogAt()
    {
        const auto where = [&]() -> std::optional<std::pair<int, int>> {
            std::istringstream position(asAnn(
                "w=$(xwininfo -root -tree | awk '/\"tallyconf\": \\(\"tallyconf\"/ { print $1 }') && "
                "xwininfo -id \"$w\" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } "
                "/Map State: IsViewable/ { v = 1 } END { if (v) print x, y }'"));
            int x = 0, y = 0;
            if (position >> x >> y)
                return std::pair{x, y};
            return std::nullopt;
        };
        std::optional<std::pair<int, int>> at;
        waitUntil(
            [&] {
                const auto first = where();
                std::this_thread::sleep_for(1s);
                const auto second = where();
                std::this_thread::sleep_for(1s);
                at = where();
                return at && at == first && at == second;
            },
            60s);
        return at;
    }
    // A click at a point of the dialog's window. (A triple click selects a line edit's whole text.)
    void click(std::pair<int, int> dialog, int x, int y, int times = 1)
    {
        asAnn("xdotool mousemove " + std::to_string(dialog.first + x) + " " + std::to_string(dialog.second + y) +
              " click --repeat " + std::to_string(times) + " --delay 80 1 && sleep 0.3");
    }
    void type(const std::string& text) { asAnn("xdotool type --delay 60 '" + text + "' && sleep 0.3"); }

    // A person whose click or keys went nowhere does it again; the test too, so that a window
    // slowed down by the machine's other work does not fail it. What the gesture must bring
    // about is still checked, after the last try.
    bool untilItTakes(const std::function<void()>& gesture, const std::function<bool()>& effect)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            gesture();
            if (waitUntil(effect, 15s))
                return true;
            std::cout << "a gesture took no effect (try " << attempt + 1 << "); once more\n";
        }
        return false;
    }
    void okCloses(const std::string& unit)
    {
        const bool closed = untilItTakes(
            [&] {
                if (const auto dialog = dialogAt())
                    click(*dialog, 550, 466);
            },
            [&] { return !holds("systemctl is-active -q " + unit); });
        ASSERT_TRUE(closed) << sh("cat /root/" + unit + ".log");
    }

    TempDir bound_;
    std::optional<SystemdContainer> container_;
};

TEST_F(LauncherTest, TheMenuEntryOpensTheDialogOnWaylandAndShutsRootOutWhenItEnds)
{
    const std::string before = admitted();
    launch("dialog");
    const auto dialog = dialogAt();
    ASSERT_TRUE(dialog) << sh("cat /root/dialog.log");
    EXPECT_TRUE(rootReachesDisplay());
    EXPECT_NE(admitted().find("SI:localuser:root"), std::string::npos);

    // The window as the user sees it, saved for a look.
    sh("cd /tmp && rm -f wayland-screenshot-*.png && runuser -u ann -- env " + std::string(kSession) +
       " weston-screenshooter && mv /tmp/wayland-screenshot-*.png /root/shot.png");
    const fs::path shot = fs::path("/proc") / std::to_string(container_->systemdPid()) / "root/root/shot.png";
    fs::copy_file(shot, KELM_LAUNCHER_SCREENSHOT, fs::copy_options::overwrite_existing);
    std::cout << "screenshot: " << KELM_LAUNCHER_SCREENSHOT << "\n";

    // Host name and password typed, Save clicked: root writes KELM.conf, for root alone.
    const auto saved = [&] {
        return sh("stat -c '%U %a' /opt/kelm/KELM.conf && grep -a -e '^ZEB_IP_HOSTNAME=' -e '^ZEB_PASSWORD=' "
                  "/opt/kelm/KELM.conf | tr -d '\\r'");
    };
    const std::string expected = "root 600\nZEB_PASSWORD=nbagabnoagnl\nZEB_IP_HOSTNAME=pbx-office\n";
    untilItTakes(
        [&] {
            const auto at = dialogAt();
            ASSERT_TRUE(at);
            click(*at, 162, 198, 3);
            type("pbx-office");
            click(*at, 171, 242, 3);
            type("secret");
            click(*at, 286, 265);
        },
        [&] { return saved() == expected; });
    EXPECT_EQ(saved(), expected);

    // OK closes the dialog; root is shut out again, the access list is as it was.
    okCloses("dialog");
    EXPECT_EQ(sh("systemctl show -P ExecMainStatus dialog"), "0\n");
    EXPECT_EQ(admitted(), before);
    EXPECT_FALSE(rootReachesDisplay());

    // A launcher ended by a signal while the dialog runs shuts root out at once.
    launch("signalled");
    ASSERT_TRUE(dialogAt());
    EXPECT_TRUE(rootReachesDisplay());
    sh("systemctl kill --kill-whom=main --signal=TERM signalled");
    EXPECT_TRUE(waitUntil([&] { return admitted() == before; }, 10s)) << admitted();
    EXPECT_FALSE(rootReachesDisplay());
    EXPECT_TRUE(container_->powerOff());
}

// On X11 the launcher changes nothing, and a grant that the user made beforehand is hers: it
// stays after the dialog.
TEST_F(LauncherTest, OnX11AndWhereRootIsAdmittedAlreadyNothingChanges)
{
    const std::string before = admitted();
    launch("x11", "x11");
    ASSERT_TRUE(ended("x11"));
    EXPECT_NE(sh("systemctl show -P ExecMainStatus x11"), "0\n") << "root reached the display anyway";
    EXPECT_EQ(admitted(), before);

    asAnn("xhost +si:localuser:root");
    const std::string granted = admitted();
    ASSERT_NE(granted.find("SI:localuser:root"), std::string::npos);
    launch("dialog");
    const auto dialog = dialogAt();
    ASSERT_TRUE(dialog) << sh("cat /root/dialog.log");
    okCloses("dialog");
    EXPECT_EQ(admitted(), granted);
    EXPECT_TRUE(rootReachesDisplay());
    EXPECT_TRUE(container_->powerOff());
}

} // namespace
