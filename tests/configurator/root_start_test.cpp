// What a root tallyconf keeps of its caller before the toolkit starts.
#include "configurator/root_start.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// rootArgumentRefusal takes the argument count, program name included: 0 and 1 give no refusal,
// and 2, a single real argument, already gives the refusal text.
TEST(RootStartTest, EveryArgumentIsRefused)
{
    EXPECT_EQ(kelm::rootArgumentRefusal(1), std::nullopt);
    EXPECT_EQ(kelm::rootArgumentRefusal(0), std::nullopt);
    EXPECT_EQ(kelm::rootArgumentRefusal(2), "tallyconf: run as root, tallyconf takes no command-line arguments");
}

TEST(RootStartTest, KeepsTheDisplayAndTheLanguageOnly)
{
    // The caller's entries mix display, locale, toolkit, desktop, loader and path variables. Only
    // DISPLAY, XAUTHORITY and the locale entries with a plain name value are expected to survive.
    // LC_ALL, whose value is a relative path, and the entry without '=' are dropped.
    const char* caller[] = {
        "DISPLAY=:0",
        "XAUTHORITY=/run/user/1000/.mutter-Xwaylandauth.X1",
        "LANG=de_DE.UTF-8",
        "LC_TIME=en_GB.UTF-8",
        "LANGUAGE=de:en",
        // The toolkit's own, which load code or change what it shows.
        "QT_PLUGIN_PATH=/home/ann/plugins",
        "QT_QPA_PLATFORM=vnc",
        "QT_QPA_PLATFORM_PLUGIN_PATH=/home/ann/plugins",
        "QML_IMPORT_PATH=/home/ann/qml",
        "QML2_IMPORT_PATH=/home/ann/qml",
        // The desktop's, which choose the platform theme and the directories written to.
        "XDG_RUNTIME_DIR=/run/user/1000",
        "XDG_CONFIG_HOME=/home/ann/.config",
        "XDG_SESSION_TYPE=wayland",
        "XDG_CURRENT_DESKTOP=GNOME",
        "WAYLAND_DISPLAY=wayland-0",
        "GTK_MODULES=/home/ann/evil.so",
        "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus",
        "LD_PRELOAD=/home/ann/evil.so",
        "HOME=/home/ann",
        "PATH=/home/ann/bin:/usr/bin",
        "TMPDIR=/home/ann/tmp",
        // A locale "name" that is a path is none.
        "LC_ALL=../../home/ann/locale",
        "NOT_AN_ENTRY",
        nullptr,
    };
    // The expected order is the kept entries as the caller had them, then a fixed PATH, HOME from
    // the second argument and XDG_RUNTIME_DIR from the third; the caller's own PATH, HOME and
    // XDG_RUNTIME_DIR never pass through.
    EXPECT_EQ(kelm::rootEnvironment(caller, "/root", "/run/user/0"),
              (std::vector<std::string>{"DISPLAY=:0", "XAUTHORITY=/run/user/1000/.mutter-Xwaylandauth.X1",
                                        "LANG=de_DE.UTF-8", "LC_TIME=en_GB.UTF-8", "LANGUAGE=de:en",
                                        "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root",
                                        "XDG_RUNTIME_DIR=/run/user/0"}));

    // Even an empty environment yields PATH and HOME, and an empty runtime directory argument
    // leaves XDG_RUNTIME_DIR out entirely rather than naming it empty.
    const char* empty[] = {nullptr};
    EXPECT_EQ(kelm::rootEnvironment(empty, "/root", ""),
              (std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root"}))
        << "no runtime directory: none named";
}

TEST(RootStartTest, ReplaceEnvironmentLeavesOnlyTheEntries)
{
    // The process environment is copied first so that replaceEnvironment(saved) can restore it
    // before any expectation, and later tests in the same program see the original entries.
    std::vector<std::string> saved;
    for (char** entry = environ; *entry != nullptr; ++entry)
        saved.emplace_back(*entry);
    // A variable set just before must be gone afterwards, which shows that the entries replace the
    // environment rather than being merged into it.
    ASSERT_EQ(::setenv("QT_PLUGIN_PATH", "/home/ann/plugins", 1), 0);
    kelm::replaceEnvironment({"DISPLAY=:1", "HOME=/root"});
    // The two entries and the terminator are read before restoring, since the restore replaces
    // what environ points to.
    const std::vector<std::string> after(environ, environ + 2);
    const bool ended = environ[2] == nullptr;
    kelm::replaceEnvironment(saved);
    EXPECT_EQ(after, (std::vector<std::string>{"DISPLAY=:1", "HOME=/root"}));
    EXPECT_TRUE(ended);
}

} // namespace
