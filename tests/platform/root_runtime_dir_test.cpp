// The runtime directory of a root program started from someone else's session: root's own login
// directory where only root can change it, otherwise a private one that goes with the program.
#include "platform/root_runtime_dir.h"
#include "platform/trusted_path.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kelm::platform::RootRuntimeDirectory;

class RootRuntimeDirTest : public kelm::test::TempDirTest {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to own the directories";
        if (const auto problem = kelm::platform::trustedPathProblem(dir().string()))
            GTEST_SKIP() << "the temporary directory is not root's alone: " << *problem;
        for (const char* name : {"login", "run", "tmp"}) {
            fs::create_directory(dir() / name);
            fs::permissions(dir() / name, fs::perms(0755));
        }
        fs::permissions(dir() / "login", fs::perms(0700));
    }
    RootRuntimeDirectory make() const
    {
        return RootRuntimeDirectory((dir() / "login").string(), (dir() / "run").string(), (dir() / "tmp").string());
    }
    static mode_t modeOf(const std::string& path)
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
    }
};

TEST_F(RootRuntimeDirTest, RootsOwnLoginDirectoryIsUsedAndKept)
{
    {
        const auto runtime = make();
        EXPECT_EQ(runtime.path(), (dir() / "login").string());
        EXPECT_FALSE(runtime.madeHere());
    }
    EXPECT_TRUE(fs::is_directory(dir() / "login"));
}

TEST_F(RootRuntimeDirTest, OtherwiseAPrivateOneGoesWithEverythingInIt)
{
    // A login directory others may read, or a link planted in its place, is not root's own.
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "link" : "readable");
        if (link) {
            fs::rename(dir() / "login", dir() / "real");
            fs::create_directory_symlink(dir() / "real", dir() / "login");
        } else {
            fs::permissions(dir() / "login", fs::perms(0755));
        }
        std::string made;
        {
            const auto runtime = make();
            made = runtime.path();
            EXPECT_TRUE(runtime.madeHere());
            EXPECT_TRUE(made.starts_with((dir() / "run" / "tallyconf-runtime-").string())) << made;
            EXPECT_EQ(modeOf(made), S_IFDIR | 0700);
            std::ofstream(made + "/socket-lock") << "x";
            fs::create_directory(made + "/sub");
            // A link left inside is removed, not followed.
            fs::create_symlink(dir() / "tmp", made + "/link");
        }
        EXPECT_FALSE(fs::exists(made));
        EXPECT_TRUE(fs::is_directory(dir() / "tmp"));
        fs::remove(dir() / "login");
        fs::remove(dir() / "real");
        fs::create_directory(dir() / "login");
        fs::permissions(dir() / "login", fs::perms(0700));
    }
}

TEST_F(RootRuntimeDirTest, TheFallbackParentAndNothingWhereNeitherServes)
{
    fs::remove(dir() / "login");
    fs::remove(dir() / "run");
    {
        const auto runtime = make();
        EXPECT_TRUE(runtime.path().starts_with((dir() / "tmp" / "tallyconf-runtime-").string())) << runtime.path();
    }
    // A parent that a group may write is no place for it: nothing is made, nothing left behind.
    fs::permissions(dir() / "tmp", fs::perms(0775));
    {
        const auto runtime = make();
        EXPECT_EQ(runtime.path(), "");
        EXPECT_FALSE(runtime.madeHere());
    }
    EXPECT_TRUE(fs::is_empty(dir() / "tmp"));
}

} // namespace
