/*
 * Tests CKelmDebugLog writing LOG.txt through the fixture's fixed clock. It covers the line format
 * for each category, how control bytes are handled, the threshold of each category, the file's
 * mode and its refusal of links, waiting for another program's hold on the file, and rotation by
 * FileBackup. TraceJournalTest swaps in a log that also reports to a recording journal, to check
 * which lines reach the journal and in what form.
 */
#include "../config/record_fixture.h"
#include "tests/support/permissive_umask.h"

#include <sys/stat.h>

#include "platform/journal.h"

#include <thread>
#include <utility>
#include <vector>

namespace {

using kelm::CKelmDebugLog;
using kelm::kCategoryCalllog;
using kelm::kCategoryDebug;
using kelm::kCategoryNetwork;
using kelm::kCategoryZeb;

class TraceLogTest : public kelm::testing::RecordFixture {};

TEST_F(TraceLogTest, LineFormatPerCategoryAndMessageWrittenAsItStands)
{
    // Every threshold is at 4, so every line at levels 1 to 4 passes.
    log->settings.globalLogLevel = log->settings.zebLogLevel = log->settings.calllogLevel =
        log->settings.networkLogLevel = 4;
    log->WriteLog(4, kCategoryDebug, "CKelmService::Initialization : get customer configuration data.");
    // The directives appear verbatim in the expected line: the message is written as text, never
    // used as a format.
    log->WriteLog(2, kCategoryZeb, "100% %s %d %n");
    log->WriteLog(3, kCategoryCalllog, "c");
    log->WriteLog(1, kCategoryNetwork, "n");
    // Category 4 lies past the four known ones, so no line is written for it.
    log->WriteLog(1, 4, "unknown category is dropped");
    const std::string stamp = "Tue Dec 09 18:31:02 2008";
    const std::string expected =
        stamp + " DEBUG[4] CKelmService::Initialization : get customer configuration data.\r\n" + stamp +
        " ZEB[2] 100% %s %d %n\r\n" + stamp + " CALLLOG[3] c\r\n" + stamp + " NETWORK[1] n\r\n";
    EXPECT_EQ(readFile("LOG.txt"), expected);
    // The file started empty, so the size counter must equal the bytes this test wrote.
    EXPECT_EQ(log->sizeCounter(), expected.size());
}

// A text from the PBX among the message cannot make a line of its own or reach a terminal.
TEST_F(TraceLogTest, ControlCharactersOfAMessageStayInsideItsLine)
{
    log->settings.globalLogLevel = 4;
    // Expected result: "\r" and "\n" each become '?', ESC and "\x01" become '?', while the tab and
    // the byte 0xE9 stay. The forged stamp therefore stays inside the first line.
    log->WriteLog(3, kCategoryDebug, "201\r\nTue Dec 09 18:31:02 2008 DEBUG[1] forged\n\x1b[2J\t\x01\xE9");
    EXPECT_EQ(readFile("LOG.txt"),
              "Tue Dec 09 18:31:02 2008 DEBUG[3] 201??Tue Dec 09 18:31:02 2008 DEBUG[1] forged??[2J\t?\xE9\r\n");
}

TEST_F(TraceLogTest, ThresholdsFilterPerCategory)
{
    // threshold, levels 1..4 admitted?
    const std::pair<std::uint8_t, std::string> cases[] = {
        {0, "...."}, {1, "1..."}, {2, "12.."}, {4, "1234"}, {255, "1234"},
    };
    // A level is admitted when it is at most the threshold: 0 admits none, 2 admits levels 1 and
    // 2, and 255 admits all four. Only one category's threshold is changed at a time, with the
    // others at 4, which shows that each category is checked against its own setting.
    for (const auto& [threshold, admitted] : cases) {
        for (int category = 0; category < 4; ++category) {
            std::filesystem::remove(path("LOG.txt"));
            log->settings.globalLogLevel = log->settings.zebLogLevel = log->settings.calllogLevel =
                log->settings.networkLogLevel = 4;
            // The array order matches the category numbers 0 to 3: debug, ZEB, call log, network.
            std::uint8_t* levels[] = {&log->settings.globalLogLevel, &log->settings.zebLogLevel,
                                      &log->settings.calllogLevel, &log->settings.networkLogLevel};
            *levels[category] = threshold;
            std::string seen;
            for (std::uint8_t level = 1; level <= 4; ++level) {
                const auto before = readFile("LOG.txt").size();
                log->WriteLog(level, category, "x");
                // A level counts as admitted when the file grew during its WriteLog.
                seen += readFile("LOG.txt").size() > before ? char('0' + level) : '.';
            }
            EXPECT_EQ(seen, admitted) << "threshold " << int(threshold) << " category " << category;
        }
    }
}

TEST_F(TraceLogTest, AFilteredLineStillCreatesTheFile)
{
    // Level 4 is above the fixture's default threshold, yet the file is still created, empty.
    log->WriteLog(4, kCategoryDebug, "filtered at the default threshold");
    EXPECT_TRUE(std::filesystem::exists(path("LOG.txt")));
    EXPECT_EQ(readFile("LOG.txt"), "");
}

// It holds call details and, at high levels, the PBX's users: root's and its group's only,
// whatever the umask; a link planted as the log is never written through, nor its target created.
TEST_F(TraceLogTest, CreatedForItsOwnerAndGroupAndNeverThroughALink)
{
    {
        // The umask is permissive only while the file is created. The mode must still come out as
        // 0640.
        const kelm::test::PermissiveUmask umask;
        log->WriteLog(1, kCategoryDebug, "ours");
    }
    struct stat st {};
    // lstat describes the path itself rather than what a link points to.
    ASSERT_EQ(::lstat(path("LOG.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    std::filesystem::remove(path("LOG.txt"));
    writeFile("elsewhere", "theirs\n");
    // LOG.txt becomes a link to an existing file, and LOG2.txt a link to a path that does not
    // exist.
    std::filesystem::create_symlink(path("elsewhere"), path("LOG.txt"));
    std::filesystem::create_symlink(path("absent"), path("LOG2.txt"));
    log->OpenLog();
    log->WriteLog(1, kCategoryDebug, "not through the link");
    log->settings.fileName = "LOG2.txt";
    log->WriteLog(1, kCategoryDebug, "nor to a file it names");
    EXPECT_EQ(readFile("elsewhere"), "theirs\n");
    EXPECT_FALSE(std::filesystem::exists(path("absent")));
    // Nothing was written through either link, so the counter stays at 0.
    EXPECT_EQ(log->sizeCounter(), 0u);
}

TEST_F(TraceLogTest, AMissingDirectoryDropsTheLineQuietly)
{
    // A write into a directory that does not exist is dropped without an error and counts no
    // bytes.
    log->settings.fileName = "no/such/dir/LOG.txt";
    log->WriteLog(1, kCategoryDebug, "lost");
    EXPECT_EQ(log->sizeCounter(), 0u);
}

TEST_F(TraceLogTest, OpenLogTakesTheExistingSize)
{
    // OpenLog sets the counter to the file's current size, so existing content counts toward
    // rotation.
    writeFile("LOG.txt", std::string(123, 'x'));
    log->OpenLog();
    EXPECT_EQ(log->sizeCounter(), 123u);
}

TEST_F(TraceLogTest, ALineWaitsForTheOtherProgramsBriefHold)
{
    // The holder takes an exclusive hold on LOG.txt, and the thread appends its line and releases
    // the hold after 150 ms. WriteLog must wait for that release, so "theirs" comes first in the
    // file.
    auto holder =
        kelm::platform::ExclusiveFile::open(path("LOG.txt"), kelm::platform::ExclusiveFile::Mode::ReadWriteCreate);
    ASSERT_TRUE(holder);
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        holder->append("theirs\r\n");
        holder->close();
    });
    log->WriteLog(1, kCategoryDebug, "ours");
    other.join();
    EXPECT_EQ(readFile("LOG.txt"), "theirs\r\nTue Dec 09 18:31:02 2008 DEBUG[1] ours\r\n");
}

// What the trace log hands the journal, as the journal would receive it.
class RecordingJournal final : public kelm::platform::Journal {
public:
    struct Entry {
        kelm::platform::JournalPriority priority;
        std::string message;
        std::vector<std::pair<std::string, std::string>> fields;
    };
    void send(kelm::platform::JournalPriority priority, std::string_view message,
              std::span<const kelm::platform::JournalField> fields) override
    {
        // The message and fields arrive as views, so they are copied into owning strings before
        // the call returns.
        Entry entry{priority, std::string(message), {}};
        for (const auto& field : fields)
            entry.fields.emplace_back(field.name, field.value);
        entries.push_back(std::move(entry));
    }
    std::vector<Entry> entries;
};

class TraceJournalTest : public kelm::testing::RecordFixture {
protected:
    void SetUp() override
    {
        RecordFixture::SetUp();
        // The record is reset before the log is replaced, because it holds the fixture's log.
        record.reset(); // it holds the fixture's log, which gives way to one with this journal
        log = std::make_unique<CKelmDebugLog>(programDir, clock, journal);
    }
    void setAllThresholds(std::uint8_t threshold)
    {
        log->settings.globalLogLevel = log->settings.zebLogLevel = log->settings.calllogLevel =
            log->settings.networkLogLevel = threshold;
    }
    RecordingJournal journal;
};

// The journal is where the administrator looks for trouble: every ERROR and WARNING line, whatever
// the thresholds let into the file, and nothing else.
TEST_F(TraceJournalTest, ErrorsAndWarningsOfEveryCategoryGoToTheJournalWhateverTheThresholds)
{
    using kelm::platform::JournalPriority;
    const char* tags[] = {"DEBUG", "ZEB", "CALLLOG", "NETWORK"};
    // Thresholds 0, 1 and 4 show that what reaches the journal does not depend on what the file
    // admits.
    for (const std::uint8_t threshold : {0, 1, 4}) {
        setAllThresholds(threshold);
        for (int category = 0; category < 4; ++category) {
            for (std::uint8_t level = 1; level <= 4; ++level) {
                SCOPED_TRACE(::testing::Message() << "threshold " << int(threshold) << " category " << category
                                                << " level " << int(level));
                journal.entries.clear();
                log->WriteLog(level, category, "m");
                // Levels 3 and 4 never reach the journal. Level 1 becomes Error and level 2
                // Warning, each with a KELM_CATEGORY field naming the tag.
                if (level > 2) {
                    EXPECT_TRUE(journal.entries.empty());
                    continue;
                }
                ASSERT_EQ(journal.entries.size(), 1u);
                const auto& entry = journal.entries[0];
                EXPECT_EQ(entry.priority, level == 1 ? JournalPriority::Error : JournalPriority::Warning);
                EXPECT_EQ(entry.message, "m");
                EXPECT_EQ(entry.fields, (decltype(entry.fields){{"KELM_CATEGORY", tags[category]}}));
            }
        }
    }
    journal.entries.clear();
    // An unknown category reaches neither the file nor the journal.
    log->WriteLog(1, 4, "unknown category");
    EXPECT_TRUE(journal.entries.empty());
}

// The journal wants UTF-8 it can show; the file keeps its bytes as they always were.
TEST_F(TraceJournalTest, TheJournalGetsTheLinesTextInUtf8AndTheFileIsUnchanged)
{
    log->WriteLog(1, kCategoryZeb, "201\r\nforged\x1b[2J\t\x01 \xE9\x85\x7F 100% %s %n");
    ASSERT_EQ(journal.entries.size(), 1u);
    // In the journal, "\r\n", ESC, "\x01", "\x85" and "\x7F" become '?' and the tab stays, while
    // the single byte 0xE9 becomes the two UTF-8 bytes C3 A9. The file still replaces "\r\n", ESC
    // and "\x01", but keeps E9, 85 and 7F as raw bytes.
    EXPECT_EQ(journal.entries[0].message, "201??forged?[2J\t? \xC3\xA9?? 100% %s %n");
    EXPECT_EQ(readFile("LOG.txt"),
              "Tue Dec 09 18:31:02 2008 ZEB[1] 201??forged?[2J\t? \xE9\x85\x7F 100% %s %n\r\n");
}

// A full disk or a missing directory loses the file's line; the journal still learns of it.
TEST_F(TraceJournalTest, ALineTheFileCannotTakeStillReachesTheJournal)
{
    log->settings.fileName = "no/such/dir/LOG.txt";
    // The file write fails because the directory does not exist, but the level-1 line still
    // reaches the journal.
    log->WriteLog(1, kCategoryDebug, "CKelmMetering::FileBackup : save xml file unsuccessfully.");
    ASSERT_EQ(journal.entries.size(), 1u);
    EXPECT_EQ(journal.entries[0].message, "CKelmMetering::FileBackup : save xml file unsuccessfully.");
}

class TraceRotationTest : public kelm::testing::RecordFixture {
protected:
    // fill writes the given number of bytes, then calls OpenLog so that the counter equals that
    // number.
    void fill(std::size_t bytes)
    {
        writeFile("LOG.txt", std::string(bytes, 'x'));
        log->OpenLog();
    }
    // FileBackup writes this level-4 line into the fresh log, so it appears only when the
    // threshold is 4.
    const std::string getLine = "Tue Dec 09 18:31:02 2008 DEBUG[4] CKelmDebugLog::FileBackup : get log file.\r\n";
};

TEST_F(TraceRotationTest, RotatesExactlyAtTheMaximum)
{
    log->settings.globalLogLevel = 4;
    log->settings.maxSize = 100;
    // 99 is below the maximum of 100, so there is no rotation. At 100 the log rotates, leaving
    // only getLine in the new log and getLine's size in the counter.
    fill(99);
    log->FileBackup();
    EXPECT_FALSE(std::filesystem::exists(path("LOG.txt.1")));

    fill(100);
    log->FileBackup();
    EXPECT_EQ(readFile("LOG.txt.1"), std::string(100, 'x'));
    EXPECT_EQ(readFile("LOG.txt"), getLine);
    EXPECT_EQ(log->sizeCounter(), getLine.size());
}

TEST_F(TraceRotationTest, AnExistingBackupIsAnnouncedInTheOldLogThenReplaced)
{
    log->settings.globalLogLevel = 4;
    log->settings.maxSize = 10;
    // The backup name follows fileName, so the backup is trace.txt.1. The announcement is written
    // into the old log before the rename, so the backup holds the old content plus that line, and
    // "older" is gone.
    log->settings.fileName = "trace.txt"; // the announcement still names LOG.txt.1
    writeFile("trace.txt.1", "older");
    writeFile("trace.txt", "0123456789");
    log->OpenLog();
    log->FileBackup();
    EXPECT_EQ(readFile("trace.txt.1"),
              "0123456789Tue Dec 09 18:31:02 2008 DEBUG[4] CKelmDebugLog::FileBackup : delete old LOG.txt.1 file.\r\n");
    EXPECT_EQ(readFile("trace.txt"), getLine);
}

TEST_F(TraceRotationTest, MaximumOfZeroRotatesAtEveryCheckAndANegativeOneNever)
{
    // With a maximum of 0, even an empty log rotates at every check.
    log->settings.maxSize = 0;
    fill(0);
    log->FileBackup();
    EXPECT_TRUE(std::filesystem::exists(path("LOG.txt.1")));
    std::filesystem::remove(path("LOG.txt.1"));
    fill(0);
    log->FileBackup(); // counter 0 is not below 0
    EXPECT_TRUE(std::filesystem::exists(path("LOG.txt.1")));

    std::filesystem::remove(path("LOG.txt.1"));
    // With a maximum of -1, even 5000 bytes never trigger a rotation.
    log->settings.maxSize = -1;
    fill(5000);
    log->FileBackup();
    EXPECT_FALSE(std::filesystem::exists(path("LOG.txt.1")));
}

TEST_F(TraceRotationTest, AFailedRenameKeepsTheLogAndItsCounterAndIsRetried)
{
    // The threshold stays at its default, so only the level-1 failure line gets written.
    log->settings.maxSize = 10;
    fill(50);
    // A directory where the backup should go, with content: neither deleted nor replaced.
    std::filesystem::create_directories(path("LOG.txt.1/keep"));
    log->FileBackup();
    log->FileBackup();
    const std::string kept = readFile("LOG.txt");
    EXPECT_EQ(kept.substr(0, 50), std::string(50, 'x'));
    const std::string failure = "DEBUG[1] CKelmDebugLog::FileBackup : rename log file unsuccessfully.";
    std::size_t reports = 0;
    for (auto at = kept.find(failure); at != std::string::npos; at = kept.find(failure, at + 1))
        ++reports;
    // Two failed checks in a row produce only one report line.
    EXPECT_EQ(reports, 1u) << "reported once per run of failures:\n" << kept;
    // The counter includes the failure line that was appended to the kept log.
    EXPECT_EQ(log->sizeCounter(), kept.size());

    std::filesystem::remove_all(path("LOG.txt.1"));
    // Once the obstacle is removed, the next check retries and moves the whole kept log, failure
    // line included, to the backup.
    log->FileBackup();
    EXPECT_EQ(readFile("LOG.txt.1"), kept);
    EXPECT_EQ(log->sizeCounter(), 0u); // the "get log file." line is filtered at threshold 1
}

} // namespace
