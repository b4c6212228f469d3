// The real tallyconf run as root takes nothing from its caller: a command line is refused before
// anything is loaded, and a plugin directory that the caller names is not looked into. The planted
// plugin offers itself as the X11 platform and leaves a marker when it is loaded; run as another
// user, the same program loads it, which shows that the test can see a load.
//
// No display is reachable (a network namespace of its own hides the host's X servers), so the
// dialog ends where the toolkit looks for its platform; /run is a fresh tmpfs, so no systemd is
// seen and the runtime directory vanishes with the namespace.
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace kelm::test;
using namespace std::chrono_literals;

constexpr const char* kNobody = "65534";

class TallyconfRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "runs tallyconf as root";
        fs::permissions(temp_.path(), fs::perms(0755));
        fs::create_directories(planted() / "platforms");
        fs::create_directories(planted() / "markers");
        fs::permissions(planted() / "markers", fs::perms(0777));
        fs::copy_file(KELM_PLANTED_PLUGIN, planted() / "platforms" / fs::path(KELM_PLANTED_PLUGIN).filename());
        fs::create_directories(programDir());
        fs::copy_file(KELM_PATH_tallyconf, programDir() / "tallyconf");
    }

    fs::path planted() const { return temp_ / "planted"; }
    fs::path programDir() const { return temp_ / "program"; }
    bool loadedBy(const std::string& uid) const { return fs::exists(planted() / "markers" / ("loaded-by-" + uid)); }

    // tallyconf as the user uid, with the caller's variables and arguments given.
    std::pair<ExitStatus, std::string> run(const std::string& uid, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {"/usr/bin/unshare", "--mount", "--net", "/bin/sh", "-c",
                                         "mount -t tmpfs kelm-test-run /run && exec \"$@\"", "sh",
                                         "/usr/bin/setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups",
                                         "/usr/bin/prlimit", "--core=0", (programDir() / "tallyconf").string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto output = temp_ / "output";
        ChildProcess child(ProcessSpec(argv)
                               .cleanEnv()
                               .env("PATH=/usr/bin:/bin")
                               .env("DISPLAY=:0")
                               .env("QT_PLUGIN_PATH=" + planted().string())
                               .env("QT_QPA_PLATFORM_PLUGIN_PATH=" + (planted() / "platforms").string())
                               .cwd(temp_.path())
                               .outputTo(output));
        auto status = child.waitFor(60s);
        if (!status)
            status = child.kill();
        return {*status, readFile(output)};
    }

    TempDir temp_;
};

TEST_F(TallyconfRootTest, AnotherUserLoadsThePlantedPluginWhichShowsTheTestSeesALoad)
{
    run(kNobody, {});
    EXPECT_TRUE(loadedBy(kNobody));
}

TEST_F(TallyconfRootTest, RootIgnoresThePluginDirectoryOfItsCaller)
{
    const auto [status, output] = run("0", {});
    EXPECT_FALSE(loadedBy("0")) << output;
    // It got as far as the toolkit's platform, which it took from the system: the planted one
    // would have been found first.
    EXPECT_NE(output.find("could not connect to display"), std::string::npos) << output;
    EXPECT_FALSE(status.success());
}

TEST_F(TallyconfRootTest, RootRefusesEveryArgumentBeforeAnythingIsLoaded)
{
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"-platformpluginpath", (planted() / "platforms").string(), "-platform", "xcb"},
             {"--help"},
             {""}}) {
        const auto [status, output] = run("0", arguments);
        EXPECT_EQ(status, exitedWith(2)) << arguments.front();
        EXPECT_EQ(output, "tallyconf: run as root, tallyconf takes no command-line arguments\n");
    }
    EXPECT_FALSE(loadedBy("0"));
    // Nothing was written beside the program either (no trace log, no configuration).
    EXPECT_EQ(std::distance(fs::directory_iterator(programDir()), fs::directory_iterator()), 1);
}

} // namespace
