// The collector's file names as the service gives them and a reader takes them apart, their order,
// and the directory that both choose.
#include "store/collector_files.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kelm::store::CollectorFileName;
using kelm::store::parseCollectorFileName;
using Kind = CollectorFileName::Kind;
namespace fs = std::filesystem;

// Each name is built by one of the store's builders, must equal the expected literal, and must
// parse back to the same kind, stamp and number.
TEST(CollectorFilesTest, TheNamesGivenAreReadBackAndNoOtherName)
{
    const struct {
        std::string given;
        Kind kind;
        const char* stamp;
        unsigned number;
    } given[] = {
        {kelm::store::collectorFileName("/d/", "TC"), Kind::Current, "", 0},
        {kelm::store::backupFileName("/d/", "TC", "20081209_183102", 0), Kind::Backup, "20081209_183102", 0},
        {kelm::store::backupFileName("/d/", "TC", "20081209_183102", 12), Kind::Backup, "20081209_183102", 12},
        {kelm::store::damagedFileName("/d/", "TC", "20081209_183102", 0), Kind::KeptAside, "20081209_183102", 0},
        {kelm::store::damagedFileName("/d/", "TC", "20081209_183102", 3), Kind::KeptAside, "20081209_183102", 3},
    };
    const std::vector<std::string> expectedNames = {"/d/TC.xml", "/d/TC_20081209_183102.xml",
                                                    "/d/TC_20081209_183102_12.xml", "/d/TC.damaged_20081209_183102.xml",
                                                    "/d/TC.damaged_20081209_183102_3.xml"};
    for (std::size_t i = 0; i < std::size(given); ++i) {
        const auto& g = given[i];
        EXPECT_EQ(g.given, expectedNames[i]);
        // substr(3) drops the "/d/" prefix because the parser takes bare file names.
        const auto parsed = parseCollectorFileName(g.given.substr(3), "TC");
        ASSERT_TRUE(parsed) << g.given;
        EXPECT_EQ(parsed->kind, g.kind) << g.given;
        EXPECT_EQ(parsed->stamp, g.stamp) << g.given;
        EXPECT_EQ(parsed->number, g.number) << g.given;
    }
    // Each of these differs from a valid name in one detail (suffix, prefix, stamp digits or
    // separator, an empty, too long or non-digit number, letter case, the damaged marker) and must
    // be rejected.
    for (const char* other :
         {"TC.xml.tmp", "TC", "TCX.xml", "TC2_20081209_183102.xml", "TC_1_20081209_183102.xml", "TC_2008129_183102.xml",
          "TC_20081209-183102.xml", "TC_20081209_18310x.xml", "TC_20081209_183102_.xml",
          "TC_20081209_183102_1234567.xml", "TC_20081209_183102_1a.xml", "TC_20081209_183102.XML", "TC.damaged.xml",
          "TC.damaged20081209_183102.xml", "tc_20081209_183102.xml", "Other_20081209_183102.xml"})
        EXPECT_FALSE(parseCollectorFileName(other, "TC")) << other;
    // An empty base name matches nothing, not even the bare suffix.
    EXPECT_FALSE(parseCollectorFileName(".xml", ""));
}

TEST(CollectorFilesTest, NamesOrderAsTheyWereGiven)
{
    // Listed in the expected sort order: under one stamp the backups come first with their numbers
    // compared as numbers (2 before 10), then the damaged files; later stamps follow, and the
    // current file sorts last.
    const std::vector<std::string> inOrder = {
        "TC_20081209_183102.xml",           "TC_20081209_183102_2.xml",
        "TC_20081209_183102_10.xml",        "TC.damaged_20081209_183102.xml",
        "TC.damaged_20081209_183102_1.xml", "TC_20081209_183103.xml",
        "TC.damaged_20090101_000000.xml",   "TC.xml",
    };
    std::vector<CollectorFileName> names;
    // Pushed in reverse so that the sort must actually reorder them.
    for (auto name = inOrder.rbegin(); name != inOrder.rend(); ++name)
        names.push_back(*parseCollectorFileName(*name, "TC"));
    std::sort(names.begin(), names.end());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto expected = *parseCollectorFileName(inOrder[i], "TC");
        // Compared by equivalence under operator< alone, since that is all the sort uses.
        EXPECT_TRUE(!(names[i] < expected) && !(expected < names[i])) << inOrder[i];
    }
}

TEST(CollectorFilesTest, TheConfiguredDirectoryWhenItExistsElseTheProgramDirectory)
{
    const kelm::test::TempDir temp;
    fs::create_directory(temp / "tickets");
    const std::string program = (temp / "program").string() + "/";
    const struct {
        std::string configured;
        std::string directory;
        bool missing;
    } cases[] = {
        {"", program, false},
        {(temp / "tickets").string(), (temp / "tickets").string() + "/", false},
        {(temp / "absent").string(), program, true},
    };
    for (const auto& c : cases) {
        // The flag starts opposite to the expected value so the test proves the function writes
        // it.
        bool missing = !c.missing;
        EXPECT_EQ(kelm::store::collectorDirectory(c.configured, program, &missing), c.directory) << c.configured;
        EXPECT_EQ(missing, c.missing) << c.configured;
        EXPECT_EQ(kelm::store::collectorDirectoryMissing(c.configured), c.missing) << c.configured;
    }
}

TEST(CollectorFilesTest, TheEarlierFilesOfADirectoryAndAMoveCutShort)
{
    const kelm::test::TempDir temp;
    const std::string directory = temp.path().string() + "/";
    // Of these, only the three stamped TC names count as earlier files: the current file, the
    // other base name and the .tmp file must be skipped.
    for (const char* name : {"TC.xml", "TC_20081209_183103.xml", "TC.damaged_20081209_183102.xml",
                             "TC_20081209_183102.xml", "Other_20081209_183102.xml", "TC_20081209_183102.xml.tmp"})
        kelm::test::writeFile(temp / name, name);
    // A directory with a valid backup name must be skipped too.
    fs::create_directory(temp / "TC_20081209_183104.xml");
    const auto earlier = kelm::store::listEarlierFiles(directory, "TC");
    ASSERT_TRUE(earlier);
    std::vector<std::string> names;
    for (const auto& file : *earlier)
        names.push_back(file.name);
    // Returned in the same order as the sort above.
    EXPECT_EQ(names, (std::vector<std::string>{"TC_20081209_183102.xml", "TC.damaged_20081209_183102.xml",
                                               "TC_20081209_183103.xml"}));

    // otherNameOf looks for a listed file with the given device and inode.
    struct stat st {};
    ASSERT_EQ(::stat((temp / "TC.xml").c_str(), &st), 0);
    // No listed name shares TC.xml's inode yet.
    EXPECT_FALSE(kelm::store::otherNameOf(st.st_dev, st.st_ino, directory, *earlier));
    fs::remove(temp / "TC_20081209_183103.xml");
    // A hard link gives a listed name the same inode as TC.xml, as if a move had stopped after the
    // link and before the old name was removed.
    ASSERT_EQ(::link((temp / "TC.xml").c_str(), (temp / "TC_20081209_183103.xml").c_str()), 0);
    EXPECT_EQ(kelm::store::otherNameOf(st.st_dev, st.st_ino, directory, *earlier), "TC_20081209_183103.xml");

    // errno is cleared first so the ENOENT checked below can only come from listEarlierFiles.
    errno = 0;
    EXPECT_FALSE(kelm::store::listEarlierFiles(directory + "absent/", "TC"));
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
