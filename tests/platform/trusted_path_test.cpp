// Only root may replace or change a program that runs as root: the check of a path and every
// directory above it, on real trees (the test runs as root to give them owners and modes).
#include "platform/trusted_path.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kelm::platform::trustedPathProblem;

// base/a/b/prog, all root's, 0755 (prog 0755 too); each case spoils one thing.
struct Case {
    const char* name;
    void (*spoil)(const fs::path& base);
    const char* checked;  // below base
    const char* expected; // the problem, below base; "" when it must hold
};

// Names the case in CTest's list instead of its bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

void chmodTo(const fs::path& path, mode_t mode)
{
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

const Case kCases[] = {
    {"AllRoots", [](const fs::path&) {}, "a/b/prog", ""},
    {"DirectoryItself", [](const fs::path&) {}, "a/b", ""},
    {"UserOwnedAncestor", [](const fs::path& b) { ASSERT_EQ(::chown((b / "a").c_str(), 1000, 1000), 0); },
     "a/b/prog", "a is owned by"},
    {"UserOwnedProgram", [](const fs::path& b) { ASSERT_EQ(::chown((b / "a/b/prog").c_str(), 1000, 0), 0); },
     "a/b/prog", "a/b/prog is owned by"},
    {"GroupWritableAncestor", [](const fs::path& b) { chmodTo(b / "a", 0775); }, "a/b/prog",
     "a is writable by its group"},
    {"WorldWritableAncestor", [](const fs::path& b) { chmodTo(b / "a", 0777); }, "a/b/prog",
     "a is writable by its group and by others"},
    // The sticky bit keeps others from renaming what root owns in it, as in /tmp.
    {"StickyWorldWritableAncestor", [](const fs::path& b) { chmodTo(b / "a", 01777); }, "a/b/prog", ""},
    // ... but not from adding files of their own to the program's directory.
    {"StickyWorldWritableDirectoryItself", [](const fs::path& b) { chmodTo(b / "a/b", 01777); }, "a/b",
     "a/b is writable by its group and by others"},
    {"OthersWritableProgram", [](const fs::path& b) { chmodTo(b / "a/b/prog", 0757); }, "a/b/prog",
     "a/b/prog is writable by others"},
    {"LinkedDirectory",
     [](const fs::path& b) {
         fs::create_directory(b / "elsewhere");
         fs::create_directory_symlink(b / "elsewhere", b / "a/link");
     },
     "a/link/prog", "a/link is a symbolic link"},
    {"LinkAsProgram", [](const fs::path& b) { fs::create_symlink("/bin/sh", b / "a/b/linked"); }, "a/b/linked",
     "a/b/linked is a symbolic link"},
    {"Missing", [](const fs::path&) {}, "a/b/absent", "a/b/absent does not exist"},
    {"FileAsDirectory", [](const fs::path&) {}, "a/b/prog/x", "a/b/prog is not a directory"},
};

class TrustedPathTest : public ::testing::TestWithParam<Case> {};

TEST_P(TrustedPathTest, NamesWhatSomeoneElseCouldChange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the tree its owners";
    kelm::test::TempDir temp;
    const fs::path base = temp.path();
    if (const auto problem = trustedPathProblem(base.string()))
        GTEST_SKIP() << "the temporary directory is not root's alone: " << *problem;
    fs::create_directories(base / "a/b");
    chmodTo(base / "a", 0755);
    chmodTo(base / "a/b", 0755);
    std::ofstream(base / "a/b/prog") << "#!/bin/sh\n";
    chmodTo(base / "a/b/prog", 0755);

    const Case& c = GetParam();
    c.spoil(base);
    const auto problem = trustedPathProblem((base / c.checked).string());
    if (*c.expected == '\0') {
        EXPECT_EQ(problem, std::nullopt);
    } else {
        ASSERT_TRUE(problem.has_value());
        EXPECT_TRUE(problem->starts_with((base / c.expected).string())) << *problem;
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, TrustedPathTest, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TrustedPathTest, TakesOnlyAbsolutePathsThatDoNotGoUp)
{
    EXPECT_EQ(trustedPathProblem("/"), std::nullopt);
    EXPECT_EQ(trustedPathProblem("tmp/x"), "tmp/x is not an absolute path");
    EXPECT_EQ(trustedPathProblem(""), " is not an absolute path");
    EXPECT_EQ(trustedPathProblem("/usr/../tmp"), "/usr/../tmp goes up with ..");
    // /tmp itself: world-writable, so never the final component of a trusted path.
    EXPECT_EQ(trustedPathProblem("/tmp"), "/tmp is writable by its group and by others");
}

} // namespace
