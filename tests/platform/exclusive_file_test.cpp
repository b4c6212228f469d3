/*
 * Checks ExclusiveFile: the mode it creates with, appending without truncating on reopen,
 * replacing the content under a new inode, and a waiting opener that ends up with the replacement.
 * It also checks the bounded wait of a second opener and the refusal of a directory or of a
 * missing file opened read-only. Each test gets a directory named by process ID and test name.
 * descriptorsOn lets a test wait until another thread has the same file open, by matching inode
 * and device through /proc/self/fd.
 */
#include "platform/exclusive_file.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

using kelm::platform::ExclusiveFile;
namespace fs = std::filesystem;

class ExclusiveFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("kelm_excl_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "f.txt").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string path;
};

TEST_F(ExclusiveFileTest, CreatesWithRequestedModeAndNeverTruncates)
{
    {
        auto f = ExclusiveFile::open(path, ExclusiveFile::Mode::ReadWriteCreate, 0600);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->size().value(), 0u);
        ASSERT_TRUE(f->append("abc"));
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits from st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Reopening an existing file keeps its content, and append adds at the end.
    auto f = ExclusiveFile::open(path, ExclusiveFile::Mode::ReadWriteCreate);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->readAll().value(), "abc");
    ASSERT_TRUE(f->append("de"));
    EXPECT_EQ(f->readAll().value(), "abcde");
}

// How many descriptors of this process have the file that stands under path open.
int descriptorsOn(const std::string& path)
{
    struct stat file {};
    // With nothing under the path, the count is 0 rather than an error.
    if (::stat(path.c_str(), &file) != 0)
        return 0;
    int count = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        struct stat st {};
        // stat follows each /proc/self/fd entry to its open file. Inode and device together
        // identify the same file.
        count += ::stat(fd.path().c_str(), &st) == 0 && st.st_ino == file.st_ino && st.st_dev == file.st_dev;
    }
    return count;
}

std::string contentOf(const std::string& path)
{
    auto f = ExclusiveFile::open(path, ExclusiveFile::Mode::ReadOnly);
    // The two placeholders tell a failed open from a failed read in a failing expectation.
    return f ? f->readAll().value_or("<unreadable>") : "<no open>";
}

TEST_F(ExclusiveFileTest, ReplaceContentPutsANewFileWithTheCreationModeUnderTheName)
{
    {
        auto f = ExclusiveFile::open(path, ExclusiveFile::Mode::ReadWriteCreate, 0644);
        ASSERT_TRUE(f && f->append("a longer old content"));
    }
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    auto f = ExclusiveFile::open(path, ExclusiveFile::Mode::ReadWriteCreate, 0600);
    ASSERT_TRUE(f);
    // The old content is longer than "new", so leftover bytes would show if the file were
    // overwritten in place without truncation.
    ASSERT_TRUE(f->replaceContent("new"));
    f->close();

    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // A different inode under the name shows a new file was put there.
    EXPECT_NE(after.st_ino, before.st_ino) << "rewritten in place";
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    EXPECT_EQ(contentOf(path), "new");
    // A single entry shows no temporary file remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "a temporary file is left";
}

TEST_F(ExclusiveFileTest, AnOpenWaitingDuringAReplaceGetsTheNewFile)
{
    {
        auto f = ExclusiveFile::open(path, ExclusiveFile::Mode::ReadWriteCreate);
        ASSERT_TRUE(f && f->append("old"));
    }
    auto writer = ExclusiveFile::open(path, ExclusiveFile::Mode::ReadWriteCreate);
    ASSERT_TRUE(writer);
    std::string seen;
    // The reader opens the old file and waits for its lock; by the time it gets it, the name
    // stands for another file.
    std::thread reader([&] { seen = contentOf(path); });
    // Replaced once the reader has the old file open too, however late its thread starts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits, up to 5 s, for two descriptors on the file: the writer's and the blocked reader's.
    while (descriptorsOn(path) < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(descriptorsOn(path), 2) << "the reader never opened the file";
    // The reader first opened the old file. Seeing "new" shows its open returns the file that now
    // stands under the name.
    EXPECT_TRUE(writer->replaceContent("new"));
    writer->close();
    reader.join();
    EXPECT_EQ(seen, "new");
}

TEST_F(ExclusiveFileTest, ReadOnlyNeverCreates)
{
    EXPECT_FALSE(ExclusiveFile::open(path, ExclusiveFile::Mode::ReadOnly));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ExclusiveFileTest, SecondOpenWaitsBoundedThenFails)
{
    auto first = ExclusiveFile::open(path, ExclusiveFile::Mode::ReadWriteCreate);
    ASSERT_TRUE(first);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ExclusiveFile::open(path, ExclusiveFile::Mode::ReadWriteCreate, 0644, std::chrono::milliseconds(200)));
    // The elapsed time of at least 200 ms shows the open waited out its whole limit before
    // failing.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST_F(ExclusiveFileTest, SecondOpenSucceedsWhenHolderLetsGoInTime)
{
    auto first = ExclusiveFile::open(path, ExclusiveFile::Mode::ReadWriteCreate);
    ASSERT_TRUE(first);
    // The default wait of open must exceed the 100 ms before this close for the second open to
    // succeed.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        first->close();
    });
    EXPECT_TRUE(ExclusiveFile::open(path, ExclusiveFile::Mode::ReadWriteCreate));
    releaser.join();
}

TEST_F(ExclusiveFileTest, DirectoryIsNotAFile)
{
    // A directory is refused even in read-only mode.
    EXPECT_FALSE(ExclusiveFile::open(dir.string(), ExclusiveFile::Mode::ReadOnly));
}

} // namespace
