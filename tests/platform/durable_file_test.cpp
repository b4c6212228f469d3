/*
 * Checks that DurableFile writes, creates and moves files through its FileOps so that a failure at
 * any system call leaves either the old content or, for new names, nothing. RecordingOps wraps the
 * real calls, records each by name and can fail one named step with a chosen errno, refuse kernel
 * copies, or shorten writes and copies. That lets tests check the order of the calls as well as
 * what stays on disk. Each test runs in a directory of its own, and names() exposes any leftover
 * temporary file.
 */
#include "platform/durable_file.h"
#include "tests/support/permissive_umask.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

using kelm::platform::DurableFile;
using kelm::platform::FileOps;
using CreateResult = DurableFile::CreateResult;
namespace fs = std::filesystem;

// The mode given to DurableFile in most tests; the mode test passes its own.
constexpr mode_t kMode = 0640;

// The system calls, recorded by name; the step named failStep fails with failErrno, kernel copies
// are refused with refuseCopy when it is set, and writes and kernel copies take at most maxWrite
// bytes at a time.
class RecordingOps : public FileOps {
public:
    // A call fails only when its name equals failStep exactly; other calls go to the real FileOps.
    std::string failStep;
    int failErrno = EIO;
    int refuseCopy = 0;
    // SIZE_MAX leaves sizes as asked. Small values such as 3 or 4096 force partial writes and
    // copies that DurableFile has to continue.
    size_t maxWrite = SIZE_MAX;
    std::vector<std::string> calls;

    int createExclusive(const std::string& path, mode_t mode) override
    {
        // On an injected failure the real call is not made, so nothing is created and errno is the
        // one step set.
        return step("createExclusive") ? FileOps::createExclusive(path, mode) : -1;
    }
    ssize_t write(int fd, const char* data, size_t size) override
    {
        return step("write") ? FileOps::write(fd, data, std::min(size, maxWrite)) : -1;
    }
    ssize_t copyFileRange(int in, off_t* inOffset, int out, size_t size) override
    {
        if (!step("copyFileRange"))
            return -1;
        // The refusal comes after step has recorded the call, so a refused copy still counts as
        // one copyFileRange in calls.
        if (refuseCopy != 0) {
            errno = refuseCopy;
            return -1;
        }
        return FileOps::copyFileRange(in, inOffset, out, std::min(size, maxWrite));
    }
    ssize_t pread(int fd, char* data, size_t size, off_t offset) override
    {
        return step("pread") ? FileOps::pread(fd, data, size, offset) : -1;
    }
    int fsync(int fd) override { return step("fsync") ? FileOps::fsync(fd) : -1; }
    int close(int fd) override
    {
        // Because close runs first, making it fail replaces only the result and leaks no
        // descriptor.
        const int result = FileOps::close(fd); // the descriptor is gone even when close fails
        return step("close") ? result : -1;
    }
    int rename(const std::string& from, const std::string& to) override
    {
        return step("rename") ? FileOps::rename(from, to) : -1;
    }
    int renameNoReplace(const std::string& from, const std::string& to) override
    {
        return step("renameNoReplace") ? FileOps::renameNoReplace(from, to) : -1;
    }
    int unlink(const std::string& path) override
    {
        // unlink is recorded but cannot be made to fail. The replace test expects it as the first
        // call, before the exclusive create.
        calls.push_back("unlink");
        return FileOps::unlink(path);
    }
    int syncDirectory(const std::string& directory) override
    {
        return step("syncDirectory") ? FileOps::syncDirectory(directory) : -1;
    }

private:
    bool step(const std::string& name)
    {
        // The name is recorded before the failure check, so a failed step is still the last entry
        // in calls.
        calls.push_back(name);
        if (name != failStep)
            return true;
        errno = failErrno;
        return false;
    }
};

class DurableFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process ID and test name keep concurrent runs and separate tests apart. remove_all
        // clears what an earlier, interrupted run left behind.
        dir = fs::temp_directory_path() / ("kelm_durable_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        target = (dir / "TicketCollector.xml").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static void put(const std::string& path, const std::string& content)
    {
        std::ofstream(path, std::ios::binary) << content;
    }
    // Names in the directory, so that a leftover temporary file shows.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& entry : fs::directory_iterator(dir))
            result.push_back(entry.path().filename().string());
        // Sorted, so the comparison with a one-name vector does not depend on directory order.
        std::sort(result.begin(), result.end());
        return result;
    }

    fs::path dir;
    std::string target;
    RecordingOps ops;
};

TEST_F(DurableFileTest, ReplaceSyncsTheDataBeforeTheRenameAndTheDirectoryAfter)
{
    put(target, "old");
    ops.maxWrite = 3; // short writes are continued
    ASSERT_TRUE(DurableFile(kMode, ops).replace(target, "new content"));
    EXPECT_EQ(read(target), "new content");
    EXPECT_EQ(names(), std::vector<std::string>{"TicketCollector.xml"});

    // "new content" is 11 bytes, so with 3 bytes a write it takes 3 + 3 + 3 + 2, which is four
    // write calls between the create and the fsync.
    std::vector<std::string> expected{"unlink", "createExclusive"};
    expected.insert(expected.end(), 4, "write");
    expected.insert(expected.end(), {"fsync", "close", "rename", "syncDirectory"});
    EXPECT_EQ(ops.calls, expected);
}

TEST_F(DurableFileTest, FailedReplaceStepLeavesTheOldContentAndNoTemporaryFile)
{
    // Each round restores the old content. The lone name in the directory shows the temporary file
    // was removed after the failed step.
    for (const char* step : {"createExclusive", "write", "fsync", "close", "rename"}) {
        put(target, "old tickets");
        ops.failStep = step;
        EXPECT_FALSE(DurableFile(kMode, ops).replace(target, "new tickets")) << step;
        EXPECT_EQ(read(target), "old tickets") << step;
        EXPECT_EQ(names(), std::vector<std::string>{"TicketCollector.xml"}) << step;
    }
    // Once renamed, the new content stands; without the directory sync it is not known to be on
    // disk, so the caller must treat it as unwritten and write it again.
    ops.failStep = "syncDirectory";
    EXPECT_FALSE(DurableFile(kMode, ops).replace(target, "new tickets"));
    EXPECT_EQ(read(target), "new tickets");
    EXPECT_EQ(names(), std::vector<std::string>{"TicketCollector.xml"});
}

TEST_F(DurableFileTest, CreateNewNeverReplacesAndLeavesTheNameFreeOnFailure)
{
    const std::string backup = (dir / "TicketCollector_20090305_140709.xml").string();
    DurableFile file(kMode, ops);
    ASSERT_EQ(file.createNew(backup, "first"), CreateResult::Created);
    // An existing name gives NameTaken rather than Failed, and the file keeps "first".
    EXPECT_EQ(file.createNew(backup, "second"), CreateResult::NameTaken);
    EXPECT_EQ(read(backup), "first");
    EXPECT_EQ(names(), std::vector<std::string>{"TicketCollector_20090305_140709.xml"});
    fs::remove(backup);

    // Unlike replace, createNew counts a failed directory sync as a full failure that leaves the
    // name free: the directory must end empty.
    for (const char* step : {"createExclusive", "write", "fsync", "close", "renameNoReplace", "syncDirectory"}) {
        ops.failStep = step;
        EXPECT_EQ(file.createNew(backup, "tickets"), CreateResult::Failed) << step;
        EXPECT_TRUE(names().empty()) << step;
    }
}

TEST_F(DurableFileTest, MoveNewGivesTheFileItsNewNameOnlyWhenThatNameIsFree)
{
    const std::string backup = (dir / "TicketCollector_20090305_140709.xml").string();
    put(target, "tickets");
    put(backup, "older tickets");
    DurableFile file(kMode, ops);
    // A taken destination leaves both files as they were.
    EXPECT_EQ(file.moveNew(target, backup), CreateResult::NameTaken);
    EXPECT_EQ(read(backup), "older tickets");
    EXPECT_EQ(read(target), "tickets");

    ops.failStep = "renameNoReplace";
    EXPECT_EQ(file.moveNew(target, backup + "_1"), CreateResult::Failed);
    EXPECT_EQ(read(target), "tickets");

    ops.failStep = "";
    // On success the source name is gone, and the directory sync is the last call made.
    ASSERT_EQ(file.moveNew(target, backup + "_1"), CreateResult::Created);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(read(backup + "_1"), "tickets");
    EXPECT_EQ(ops.calls.back(), "syncDirectory");
}

// Kept bytes of the old file, new bytes between them: by the kernel, or through the process where
// the file system refuses (the fallback takes over mid-copy, after a first kernel chunk).
TEST_F(DurableFileTest, ReplaceWithSplicesPartsOfAnOpenFileAroundNewBytes)
{
    std::string old;
    // The old content is 88,890 digits plus 20,000 commas, 108,890 bytes in all. With 4096 bytes a
    // chunk, the first copy needs 27 chunks.
    for (int i = 0; i < 20000; ++i)
        old += std::to_string(i) + ",";
    put(target, old + "END");
    const kelm::platform::UniqueFd source(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
    // cut is the offset of "END". copy takes start and end offsets, so the second copy, from cut
    // to cut + 3, takes exactly those three bytes.
    const std::uint64_t cut = old.size();
    const std::string expected = old + "new," + "END";
    const struct {
        const char* name;
        int refusal; // errno of a kernel copy that is refused, 0 for none
    } cases[] = {{"kernel copy", 0},
                 {"across file systems", EXDEV},
                 {"no such call", ENOSYS},
                 {"not supported", EOPNOTSUPP},
                 {"refused", EINVAL}};
    for (const auto& c : cases) {
        ops.calls.clear();
        ops.refuseCopy = c.refusal;
        ops.maxWrite = 4096;
        kelm::platform::UniqueFd opened;
        const DurableFile files(kMode, ops);
        ASSERT_TRUE(files.replaceWith(
            target,
            [&](kelm::platform::ContentWriter& writer) {
                return writer.copy(source.get(), 0, cut) && writer.write("new,") &&
                       writer.copy(source.get(), cut, cut + 3);
            },
            &opened))
            << c.name;
        EXPECT_EQ(read(target), expected) << c.name;
        EXPECT_EQ(names(), std::vector<std::string>{"TicketCollector.xml"}) << c.name;
        const auto copies = std::count(ops.calls.begin(), ops.calls.end(), "copyFileRange");
        const auto reads = std::count(ops.calls.begin(), ops.calls.end(), "pread");
        // The read path through pread is used only when a kernel copy was refused.
        EXPECT_EQ(reads > 0, c.refusal != 0) << c.name;
        EXPECT_EQ(copies > 1, c.refusal == 0) << c.name; // refused once, never asked again
        // The data reaches the disk before the name.
        const auto at = [&](const char* step) { return std::find(ops.calls.begin(), ops.calls.end(), step); };
        EXPECT_LT(at("fsync"), at("rename")) << c.name;
        EXPECT_LT(at("rename"), at("syncDirectory")) << c.name;
        // The new file, open for reading, under its name.
        char head[6] = {};
        // The first five bytes read through opened are the start of the spliced content, so the
        // descriptor refers to the new file.
        ASSERT_EQ(::pread(opened.get(), head, 5, 0), 5) << c.name;
        EXPECT_STREQ(head, "0,1,2") << c.name;
        put(target, old + "END"); // the source keeps its inode
    }
}

TEST_F(DurableFileTest, AFailedOrShortCopyLeavesTheOldContent)
{
    put(target, "old tickets");
    const kelm::platform::UniqueFd source(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
    const struct {
        const char* name;
        const char* failStep;
        int failErrno;
        int refuseCopy;
        std::uint64_t to;
    } cases[] = {
        {"kernel copy fails", "copyFileRange", EIO, 0, 5},
        {"disk full", "copyFileRange", ENOSPC, 0, 5},
        {"read fails after a refusal", "pread", EIO, EXDEV, 5},
        {"source shorter than asked", "", 0, 0, 100},
        {"source shorter, read", "", 0, EXDEV, 100},
    };
    for (const auto& c : cases) {
        ops.failStep = c.failStep;
        ops.failErrno = c.failErrno;
        ops.refuseCopy = c.refuseCopy;
        kelm::platform::UniqueFd opened;
        const DurableFile files(kMode, ops);
        EXPECT_FALSE(files.replaceWith(
            target, [&](kelm::platform::ContentWriter& writer) { return writer.copy(source.get(), 0, c.to); }, &opened))
            << c.name;
        // On failure no descriptor is handed back.
        EXPECT_FALSE(opened.valid()) << c.name;
        EXPECT_EQ(read(target), "old tickets") << c.name;
        EXPECT_EQ(names(), std::vector<std::string>{"TicketCollector.xml"}) << c.name;
    }
}

// A crash between link(2) and unlink(2) leaves the temporary name on a finished backup.
TEST_F(DurableFileTest, StaleTemporaryFileIsNeverWrittenThrough)
{
    const std::string backup = (dir / "old_backup.xml").string();
    put(backup, "kept tickets");
    // The temporary name now shares the backup's inode. replace must take that name away rather
    // than open it for writing; the backup's unchanged content shows the inode was not touched.
    fs::create_hard_link(backup, DurableFile::temporaryPath(target));
    // Built without ops, so the real system calls run.
    ASSERT_TRUE(DurableFile(kMode).replace(target, "new"));
    EXPECT_EQ(read(backup), "kept tickets");
    EXPECT_EQ(read(target), "new");
}

// Every file it writes gets the mode it was made with, whatever the old one had and whatever the
// umask lets through; a symbolic link under the name is replaced or left, never written through.
TEST_F(DurableFileTest, NewFilesGetTheGivenModeAndALinkUnderTheNameIsNeverFollowed)
{
    {
        const kelm::test::PermissiveUmask umask;
        for (const mode_t mode : {mode_t{0640}, mode_t{0600}, mode_t{0644}}) {
            SCOPED_TRACE(mode);
            put(target, "old");
            // Opening the old file to every bit would show if its mode were carried over to the
            // new one.
            fs::permissions(target, fs::perms::all);
            const DurableFile files(mode);
            ASSERT_TRUE(files.replace(target, "new"));
            EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(mode));
            const std::string fresh = (dir / "fresh.xml").string();
            fs::remove(fresh);
            ASSERT_EQ(files.createNew(fresh, "tickets"), CreateResult::Created);
            EXPECT_EQ(fs::status(fresh).permissions(), static_cast<fs::perms>(mode));
        }
    }

    const std::string elsewhere = (dir / "elsewhere").string();
    put(elsewhere, "not ours");
    const DurableFile files(kMode);
    fs::remove(target);
    fs::create_symlink(elsewhere, target);
    // A symbolic link under the name counts as taken, though its target exists, and the link
    // stays.
    EXPECT_EQ(files.createNew(target, "tickets"), CreateResult::NameTaken);
    EXPECT_TRUE(fs::is_symlink(target));
    ASSERT_TRUE(files.replace(target, "tickets"));
    EXPECT_FALSE(fs::is_symlink(target)) << "the link itself is replaced";
    EXPECT_EQ(read(target), "tickets");
    EXPECT_EQ(read(elsewhere), "not ours");
}

} // namespace
