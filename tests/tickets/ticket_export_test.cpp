// Export and follow through the library's interface: CSV and JSON lines as Python's csv and json
// modules read them back, the filters, the messages, and a follow that ends when asked.
#include "configurator/tickets/ticket_export.h"
#include "service/kelm_metering.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/tickets/collector_fixture.h"
#include "tests/tickets/python_readback.h"
#include "tests/tickets/service_writer.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using kelm::test::collectorBytes;
using kelm::test::ticketBytes;
using kelm::tickets::ExportOptions;
using kelm::tickets::readDateBound;
using kelm::tickets::TicketFormat;
using nlohmann::json;

// Each test gets a temporary directory holding one backup and the collector file, and options
// aimed at it that write into two string streams: out for what was listed, err for every message.
class TicketExportTest : public kelm::test::TempDirTest {
protected:
    // The backup's name comes first in the listing, so its two tickets lead every expected result;
    // 14:07:09 to 14:09:17 gives 128 seconds, and 23:59:00 to 00:01:00 across midnight gives 120.
    void SetUp() override
    {
        // A backup, then the collector file: texts with CSV's and XML's own characters, GBK
        // characters, a byte that is not GBK, a date that cannot be read, dates with a zone.
        kelm::test::writeFile(
            dir() / "TicketCollector_20090305_235959.xml",
            collectorBytes(
                ticketBytes("201", "201", "a,b", "say \"hi\"", "2009-03-05 14:07:09", "2009-03-05 14:09:17") +
                ticketBytes("\xD5\xC5\xC8\xFD", "\xD5\xC5\xC8\xFD", "&lt;x&gt;&amp;", "1&#13;&#10;2",
                            "2009-03-05 23:59:00", "2009-03-06 00:01:00")));
        // The first ticket here holds the byte that is not GBK and a DateOfBegin of "yesterday",
        // so it has no duration and is outside every date bound; the second has both dates in the
        // +02:00 zone, 1800 seconds apart.
        kelm::test::writeFile(
            dir() / "TicketCollector.xml",
            collectorBytes(
                ticketBytes("", "202\xFF", "", "&#196;\xA8\xA6", "yesterday", "2009-03-06 10:00:00") +
                ticketBytes("201", "201", "300", "0612", "2009-04-01T08:00:00+02:00", "2009-04-01T08:30:00+02:00")));
        options.directory = dir().string() + "/";
        // The streams outlive each export, so a test that exports again must empty them first, as
        // the filter test does.
        options.out = &out;
        options.err = &err;
    }

    // Copies what was written so far into a file under dir() for the Python helpers; the filter
    // test does this between exports and still counts 4 tickets, so a file of this name is not
    // read.
    std::filesystem::path saved(const std::string& name)
    {
        const auto path = dir() / name;
        kelm::test::writeFile(path, out.str());
        return path;
    }

    ExportOptions options;
    std::ostringstream out;
    std::ostringstream err;
};

const char* const kBackup = "TicketCollector_20090305_235959.xml";
const char* const kCollector = "TicketCollector.xml";

TEST_F(TicketExportTest, CsvReadsBackToTheTextsWithTheDurationAndTheFile)
{
    const auto result = kelm::tickets::exportTickets(options);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.written, 4u);
    // Header, then one row per ticket ending in subscriber, duration and file; the duration is
    // empty where DateOfBegin cannot be read, and texts come back with their XML entities decoded
    // and converted from GBK.
    const json expected = json::array({
        {"DirNumber", "initialDest", "CorrNumber", "DateOfBegin", "DateOfEnd", "subscriber", "duration", "file"},
        {"201", "a,b", "say \"hi\"", "2009-03-05 14:07:09", "2009-03-05 14:09:17", "201", "128", kBackup},
        {"\u5F20\u4E09", "<x>&", "1\r\n2", "2009-03-05 23:59:00", "2009-03-06 00:01:00", "\u5F20\u4E09", "120",
         kBackup},
        {"202\\xFF", "", "\u00C4\u00E9", "yesterday", "2009-03-06 10:00:00", "", "", kCollector},
        {"201", "300", "0612", "2009-04-01T08:00:00+02:00", "2009-04-01T08:30:00+02:00", "201", "1800", kCollector},
    });
    EXPECT_EQ(kelm::test::csvRows(saved("out.csv")), expected);
    // The only message is for the \xFF byte, counted as ticket 1 of the collector file and kept in
    // DirNumber as the text \xFF.
    EXPECT_EQ(err.str(), "TicketCollector.xml: ticket 1 holds bytes that are not GBK, shown as \\xNN\n");
    // RFC 4180 ends every line, the last too, with CR LF.
    EXPECT_TRUE(out.str().ends_with("\r\n"));
}

TEST_F(TicketExportTest, JsonLinesReadBackToTheTextsWithNullWhereThereIsNone)
{
    options.ticketFormat = TicketFormat::Json;
    EXPECT_TRUE(kelm::tickets::exportTickets(options).complete);
    const json objects = kelm::test::jsonLines(saved("out.json"));
    ASSERT_EQ(objects.size(), 4u) << out.str();
    EXPECT_EQ(objects[1], (json{{"DirNumber", "\u5F20\u4E09"},
                                {"initialDest", "<x>&"},
                                {"CorrNumber", "1\r\n2"},
                                {"DateOfBegin", "2009-03-05 23:59:00"},
                                {"DateOfEnd", "2009-03-06 00:01:00"},
                                {"subscriber", "\u5F20\u4E09"},
                                {"duration", 120},
                                {"file", kBackup}}));
    // The CSV's third row again: its empty initialDest and subscriber and its missing duration are
    // null here, while objects[1]'s duration is a number.
    EXPECT_EQ(objects[2], (json{{"DirNumber", "202\\xFF"},
                                {"initialDest", nullptr},
                                {"CorrNumber", "\u00C4\u00E9"},
                                {"DateOfBegin", "yesterday"},
                                {"DateOfEnd", "2009-03-06 10:00:00"},
                                {"subscriber", nullptr},
                                {"duration", nullptr},
                                {"file", kCollector}}));
}

TEST_F(TicketExportTest, FiltersTakeTheBeginningAndTheExtension)
{
    const struct {
        const char* from;
        const char* to;
        const char* extension;
        std::vector<std::string> begins;
        bool undatedSaid;
    } cases[] = {
        {nullptr, nullptr, "201", {"2009-03-05 14:07:09", "2009-04-01T08:00:00+02:00"}, false},
        {"2009-03-05", "2009-03-05", nullptr, {"2009-03-05 14:07:09", "2009-03-05 23:59:00"}, true},
        {"2009-03-05 15:00", nullptr, nullptr, {"2009-03-05 23:59:00", "2009-04-01T08:00:00+02:00"}, true},
        {nullptr, "2009-03", "201", {"2009-03-05 14:07:09"}, false}, // no 201 without a date
        {"2010-01", nullptr, nullptr, {}, true},
    };
    // The cases show each bound's reach: a --to of a day keeps its 23:59:00, a --to of 2009-03
    // drops April, a --from of 15:00 drops 14:07:09; the undated message comes whenever a bound is
    // set unless the extension already drops the undated ticket.
    for (const auto& c : cases) {
        // Streams and filter are shared by the cases, so each starts empty.
        out.str("");
        err.str("");
        options.filter = {};
        if (c.from)
            options.filter.from = readDateBound(c.from);
        if (c.to)
            options.filter.to = readDateBound(c.to);
        if (c.extension)
            options.filter.extension = c.extension;
        options.ticketFormat = TicketFormat::Json;
        const auto result = kelm::tickets::exportTickets(options);
        // tickets counts every ticket read, 4 whatever the filter; written counts only those
        // listed.
        EXPECT_EQ(result.tickets, 4u);
        EXPECT_EQ(result.written, c.begins.size());
        std::vector<std::string> begins;
        for (const auto& object : kelm::test::jsonLines(saved("filtered.json")))
            begins.push_back(object["DateOfBegin"]);
        EXPECT_EQ(begins, c.begins) << (c.from ? c.from : "") << " " << (c.to ? c.to : "");
        const std::string undated =
            "1 tickets whose DateOfBegin cannot be read are not within --from/--to, and not listed\n";
        EXPECT_EQ(err.str().find(undated) != std::string::npos, c.undatedSaid) << err.str();
    }
}

TEST_F(TicketExportTest, AFileThatCannotBeReadLeavesTheExportIncompleteAndTheOthersListed)
{
    // Cut to 120 bytes, this backup is no complete document, so the export is incomplete while the
    // other two files are still listed.
    kelm::test::writeFile(dir() / "TicketCollector_20090101_000000.xml",
                          collectorBytes(ticketBytes("1", "1", "", "1", "", "")).substr(0, 120));
    const auto result = kelm::tickets::exportTickets(options);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.written, 4u);
    EXPECT_NE(err.str().find("TicketCollector_20090101_000000.xml: not well-formed (line "), std::string::npos)
        << err.str();
    options.directory = (dir() / "missing/").string();
    EXPECT_FALSE(kelm::tickets::exportTickets(options).complete);
}

// The export looks where the service with the same settings writes: into the configured directory
// when it is there, else into the program directory.
TEST_F(TicketExportTest, TheFilesAreWhereTheServiceWithTheSameSettingsWritesThem)
{
    // Once with the configured directory present and once without, reading from both places the
    // service may choose.
    for (const bool configuredExists : {true, false}) {
        const kelm::test::TempDir program;
        const std::string programDir = program.path().string() + "/";
        if (configuredExists)
            std::filesystem::create_directory(program / "tickets");
        kelm::MeteringSettings metering;
        metering.collectorDir = (program / "tickets").string();
        metering.collectorFile = "Calls";
        kelm::CKelmDebugLog log(programDir);
        kelm::CKelmMetering collector(metering, log, programDir);
        collector.Initialization();
        kelm::CallLogEntry call;
        call.texts = {"201", "300", "0612", "2009-03-05 14:07:09", "2009-03-05 14:09:17"};
        collector.OutputXML({call});
        ASSERT_EQ(std::filesystem::exists(program / "tickets" / "Calls.xml"), configuredExists);

        // Given the same settings and program directory, exportOptionsFor must find the place the
        // service chose for the single ticket to be listed.
        ExportOptions located = kelm::tickets::exportOptionsFor(metering, programDir);
        std::ostringstream listed;
        located.out = &listed;
        located.err = &err;
        const auto result = kelm::tickets::exportTickets(located);
        EXPECT_TRUE(result.complete) << err.str();
        EXPECT_EQ(result.written, 1u);
        EXPECT_TRUE(listed.str().ends_with(",0612,2009-03-05 14:07:09,2009-03-05 14:09:17,201,128,Calls.xml\r\n"))
            << listed.str();
    }
}

// From the tickets written so far to each new one, until asked to stop: woken by inotify, not by
// its (here very long) bounded wait, and stopped at once.
TEST_F(TicketExportTest, FollowListsEachNewTicketOnceAndEndsWhenAsked)
{
    const kelm::test::TempDir served;
    const std::string where = served.path().string() + "/";
    // With a limit of 5, the second write (3 plus 4 calls) rolls the collector file over; each
    // line count below is the header plus the calls so far: 1 + 3, 1 + 7, 1 + 9.
    kelm::test::ServiceWriter writer(where, 5);
    writer.write(3);
    const auto followed = served / "followed.csv";
    std::ofstream file(followed, std::ios::binary);
    options.directory = where;
    options.out = &file;
    // An hour's wait means a pick-up within the 20-second waits below comes from inotify, not the
    // timer.
    options.pollInterval = 1h;
    std::stop_source stop;
    kelm::tickets::ExportResult result;
    std::thread follow([&] { result = kelm::tickets::followTickets(options, stop.get_token()); });
    const auto lines = [&] { return kelm::test::csvRows(followed).size(); };
    EXPECT_TRUE(kelm::test::waitUntil([&] { return lines() == 4; }, 20s));
    writer.write(4); // a roll-over
    EXPECT_TRUE(kelm::test::waitUntil([&] { return lines() == 8; }, 20s));
    writer.restart();
    writer.write(2);
    EXPECT_TRUE(kelm::test::waitUntil([&] { return lines() == 10; }, 20s));
    // With that interval, join returning at all shows the stop is acted on while waiting.
    stop.request_stop();
    follow.join();
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.written, 9u);

    // Exactly what one export lists now. The file a ticket came from is the one it was read from:
    // tickets read from the collector file before its roll-over say so (the first three surely,
    // the next four if the follow looked between the save and the roll-over).
    std::ofstream once(served / "once.csv", std::ios::binary);
    options.out = &once;
    kelm::tickets::exportTickets(options);
    once.close();
    auto followedRows = kelm::test::csvRows(followed);
    auto onceRows = kelm::test::csvRows(served / "once.csv");
    ASSERT_EQ(followedRows.size(), onceRows.size());
    for (std::size_t i = 1; i < followedRows.size(); ++i) {
        // Rows 1 to 3 must name the collector file; rows 4 to 7 may name it instead of the backup
        // the export saw; past row 7 any difference fails, as the expectation becomes the export's
        // own value.
        if (i <= 3 || followedRows[i][7] != onceRows[i][7]) {
            EXPECT_EQ(followedRows[i][7], i <= 7 ? "TicketCollector.xml" : onceRows[i][7]) << i;
        }
        // With the file column dropped, every other column must match the export exactly.
        followedRows[i].erase(7);
        onceRows[i].erase(7);
    }
    EXPECT_EQ(followedRows, onceRows);
}

} // namespace
