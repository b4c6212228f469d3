// The tickets and summary commands on files tallysvc wrote, metering the simulated PBX in a network
// namespace of its own: the texts as the PBX sent them, the filters and the summary; and exports
// and a follow running while the service saves, rolls over every few tickets and restarts, each
// listing every call once.
#include "tests/service/service_rig.h"
#include "tests/support/file_text.h"
#include "tests/support/wait_until.h"
#include "tests/tickets/python_readback.h"
#include "tests/tickets/tickets_command.h"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using kelm::pbxsim::CallItemId;
using kelm::pbxsim::CallRecord;
using kelm::test::RunningPbx;
using kelm::test::runTicketsCommand;
using kelm::test::ServiceRig;
using kelm::test::ServiceSettings;
using nlohmann::json;
namespace fs = std::filesystem;

// The PBX's texts are Latin-1 bytes.
std::string utf8(const std::string& latin1)
{
    std::string out;
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

CallRecord pbxCall(int n, const std::string& dir, const std::string& corr, const std::string& initial,
                   const std::string& begin, const std::string& end)
{
    return {CallItemId{1236258000000 + n, n}, dir, corr, initial, begin, end};
}

// Calls whose texts carry CSV's and XML's own characters, characters GBK has (e acute, u umlaut,
// multiplication sign, degree) and has not (A umlaut, sharp s, copyright: character references in
// the file), control characters the file keeps, a date that cannot be read and dates with a zone.
const std::vector<CallRecord> kCalls = {
    pbxCall(1, "201", "0611111111", "0611111111", "2009-03-05 14:07:09", "2009-03-05 14:09:17"),
    pbxCall(2, "201", "<06&22>", "\"q\",'a'", "2009-03-05 18:00:00", "2009-03-05 18:00:30"),
    pbxCall(3, "202", "06\xE9\xFC\xD7\xB0", "\xC4\xDF\xA9", "2009-03-05 23:59:00", "2009-03-06 00:01:00"),
    pbxCall(4, "202", "0644", "0644", "gestern 10:00", "2009-03-06 10:00:00"),
    pbxCall(5, "203", "0655", "201", "2009-03-06T08:00:00+01:00", "2009-03-06T08:30:00+01:00"),
    pbxCall(6, "201", "0666\r\n\t", "0666", "2009-04-01 09:00:00", "2009-04-01 09:00:59"),
};
const char* const kDurations[] = {"128", "30", "120", "", "1800", "59"};

class ExportWithServiceTest : public ::testing::Test {
protected:
    ServiceRig rig;
};

TEST_F(ExportWithServiceTest, TheTextsTheFiltersAndTheSummaryOfWhatTheServiceWrote)
{
    const kelm::test::TempDir temp;
    std::string startLog;
    for (const auto& call : kCalls)
        startLog += kelm::pbxsim::formatCallLine(call) + "\n";
    kelm::test::writeFile(temp / "start.log", startLog);
    RunningPbx pbx({"--start-log", (temp / "start.log").string()});
    rig.configure(ServiceSettings{.maxTicket = 4});
    rig.start();
    ASSERT_TRUE(kelm::test::waitUntil([&] { return rig.tickets() == kCalls.size(); }, 30s));
    // Past the limit, the save is followed by a roll-over: the exports below look at the files it
    // leaves, so each ticket is in the same file for all of them.
    ASSERT_TRUE(rig.traced("CKelmMetering::FileBackup : backup xml file."));

    // CSV, as Python's csv module reads it.
    const auto csv = runTicketsCommand(rig.programDir(), {"tickets"});
    ASSERT_EQ(csv.status, kelm::test::exitedWith(0)) << csv.err;
    EXPECT_EQ(csv.err, "");
    kelm::test::writeFile(temp / "tickets.csv", csv.out);
    const json rows = kelm::test::csvRows(temp / "tickets.csv");
    ASSERT_EQ(rows.size(), kCalls.size() + 1) << csv.out;
    EXPECT_EQ(rows[0], json({"DirNumber", "initialDest", "CorrNumber", "DateOfBegin", "DateOfEnd", "subscriber",
                             "duration", "file"}));
    for (std::size_t i = 0; i < kCalls.size(); ++i) {
        const auto& c = kCalls[i];
        const auto& row = rows[i + 1];
        EXPECT_EQ(row, json({utf8(*c.dirNumber), utf8(*c.initialDest), utf8(*c.corrNumber), utf8(*c.dateOfBegin),
                             utf8(*c.dateOfEnd), utf8(*c.dirNumber), kDurations[i], row[7]}))
            << i;
        EXPECT_TRUE(row[7].get<std::string>().starts_with("TicketCollector")) << row[7];
    }

    // The files named on the command line, KELM.conf not read: the same.
    const auto named = runTicketsCommand(
        rig.programDir(), {"tickets", "--collector", (rig.programDir() / "TicketCollector.xml").string()});
    ASSERT_EQ(named.status, kelm::test::exitedWith(0)) << named.err;
    EXPECT_EQ(named.out, csv.out);

    // JSON lines, as Python's json module reads them: the same texts, null for no duration.
    const auto lines = runTicketsCommand(rig.programDir(), {"tickets", "--json"});
    ASSERT_EQ(lines.status, kelm::test::exitedWith(0)) << lines.err;
    kelm::test::writeFile(temp / "tickets.json", lines.out);
    const json objects = kelm::test::jsonLines(temp / "tickets.json");
    ASSERT_EQ(objects.size(), kCalls.size());
    for (std::size_t i = 0; i < kCalls.size(); ++i) {
        EXPECT_EQ(objects[i]["CorrNumber"], utf8(*kCalls[i].corrNumber));
        EXPECT_EQ(objects[i]["initialDest"], utf8(*kCalls[i].initialDest));
        EXPECT_EQ(objects[i]["file"], rows[i + 1][7]);
        if (*kDurations[i] == '\0')
            EXPECT_TRUE(objects[i]["duration"].is_null());
        else
            EXPECT_EQ(objects[i]["duration"], std::stoi(kDurations[i]));
    }

    // Each filter, alone and together: the calls listed, by number.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> corrNumbers;
        bool undatedSaid;
    } filters[] = {
        {{"--extension", "201"}, {"0611111111", "<06&22>", "0666\r\n\t"}, false},
        {{"--from", "2009-03-06"}, {"0655", "0666\r\n\t"}, true},
        {{"--to", "2009-03-05"}, {"0611111111", "<06&22>", utf8("06\xE9\xFC\xD7\xB0")}, true},
        {{"--from", "2009-03-05 18:00", "--to", "2009-03-06", "--extension", "202"},
         {utf8("06\xE9\xFC\xD7\xB0")},
         true},
    };
    for (const auto& f : filters) {
        std::vector<std::string> args{"tickets", "--json"};
        args.insert(args.end(), f.args.begin(), f.args.end());
        const auto run = runTicketsCommand(rig.programDir(), args);
        ASSERT_EQ(run.status, kelm::test::exitedWith(0)) << run.err;
        kelm::test::writeFile(temp / "filtered.json", run.out);
        std::vector<std::string> listed;
        for (const auto& object : kelm::test::jsonLines(temp / "filtered.json"))
            listed.push_back(object["CorrNumber"]);
        EXPECT_EQ(listed, f.corrNumbers) << f.args[0];
        EXPECT_EQ(run.err.find("1 tickets whose DateOfBegin cannot be read") != std::string::npos, f.undatedSaid)
            << run.err;
    }

    // The summary: calls, seconds, minutes (seconds / 60 to a tenth, half up), calls without a
    // duration; the call without a readable beginning under an unknown day.
    const auto byDay = runTicketsCommand(rig.programDir(), {"summary", "--csv"});
    ASSERT_EQ(byDay.status, kelm::test::exitedWith(0)) << byDay.err;
    kelm::test::writeFile(temp / "summary.csv", byDay.out);
    EXPECT_EQ(kelm::test::csvRows(temp / "summary.csv"),
              json::array({{"day", "extension", "calls", "seconds", "minutes", "without_duration"},
                           {"2009-03-05", "201", "2", "158", "2.6", "0"},
                           {"2009-03-05", "202", "1", "120", "2.0", "0"},
                           {"2009-03-06", "203", "1", "1800", "30.0", "0"},
                           {"2009-04-01", "201", "1", "59", "1.0", "0"},
                           {"", "202", "1", "", "", "1"}}));
    const auto byMonth =
        runTicketsCommand(rig.programDir(), {"summary", "--by", "month", "--json", "--extension", "201"});
    ASSERT_EQ(byMonth.status, kelm::test::exitedWith(0)) << byMonth.err;
    kelm::test::writeFile(temp / "summary.json", byMonth.out);
    EXPECT_EQ(kelm::test::jsonLines(temp / "summary.json"), json::array({{{"month", "2009-03"},
                                                                          {"extension", "201"},
                                                                          {"calls", 2},
                                                                          {"seconds", 158},
                                                                          {"minutes", 2.6},
                                                                          {"without_duration", 0}},
                                                                         {{"month", "2009-04"},
                                                                          {"extension", "201"},
                                                                          {"calls", 1},
                                                                          {"seconds", 59},
                                                                          {"minutes", 1.0},
                                                                          {"without_duration", 0}}}));
    const auto table = runTicketsCommand(rig.programDir(), {"summary", "--to", "2009-03-05"});
    EXPECT_EQ(table.out, "day         extension  calls  seconds  minutes  without duration\n"
                         "2009-03-05  201            2      158      2.6                 0\n"
                         "2009-03-05  202            1      120      2.0                 0\n");
    EXPECT_EQ(rig.stop(), kelm::test::exitedWith(0));
}

// The tickets an export lists, from its CSV (the made-up calls' texts hold no comma or quote).
std::vector<kelm::tools::CallTexts> ticketsOf(const std::string& csv)
{
    std::vector<kelm::tools::CallTexts> tickets;
    std::size_t at = csv.find("\r\n");
    while (at != std::string::npos && at + 2 < csv.size()) {
        const std::size_t end = csv.find("\r\n", at + 2);
        const std::string line = csv.substr(at + 2, end - at - 2);
        std::vector<std::string> fields;
        for (std::size_t from = 0;;) {
            const std::size_t comma = line.find(',', from);
            fields.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        EXPECT_EQ(fields.size(), 8u) << line;
        if (fields.size() == 8)
            tickets.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
        at = end;
    }
    return tickets;
}

std::size_t backups(const fs::path& dir)
{
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        n += entry.path().filename().string().starts_with("TicketCollector_") ? 1 : 0;
    return n;
}

// Exports one after the other and a follow, while the service meters a steady stream of calls into
// files of five tickets, is stopped and started, and is killed and started: each export lists the
// calls the PBX made from the first, each once, up to some call; the follow lists each once too.
TEST_F(ExportWithServiceTest, EveryCallOnceWhileTheServiceRollsOverAndRestarts)
{
    RunningPbx pbx({"--calls-per-second", "4"});
    rig.configure(ServiceSettings{.maxTicket = 5});
    rig.start();
    ASSERT_TRUE(kelm::test::waitUntil([&] { return rig.tickets() >= 3; }, 30s));
    const kelm::test::TempDir temp;
    const std::size_t backupsBefore = backups(rig.programDir());
    auto follow = kelm::test::startTicketsCommand(rig.programDir(), {"tickets", "--follow"}, temp / "follow.csv",
                                                  temp / "follow.err");

    std::size_t exports = 0;
    std::size_t listed = 0;
    const auto start = std::chrono::steady_clock::now();
    bool restarted = false;
    bool crashed = false;
    while (std::chrono::steady_clock::now() - start < 16s) {
        const auto run = runTicketsCommand(rig.programDir(), {"tickets"});
        ASSERT_EQ(run.status, kelm::test::exitedWith(0)) << run.err;
        EXPECT_EQ(run.err, "");
        const auto tickets = ticketsOf(run.out);
        const auto audit = kelm::tools::audit(kelm::tools::readJournal(pbx.file("journal")), tickets);
        ASSERT_TRUE(audit.clean()) << "export " << exports << ": " << audit;
        EXPECT_GE(tickets.size(), listed) << "export " << exports;
        listed = tickets.size();
        ++exports;
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (!restarted && elapsed > 5s) {
            restarted = true;
            EXPECT_EQ(rig.stop(), kelm::test::exitedWith(0));
            rig.start();
        }
        if (!crashed && elapsed > 10s) {
            crashed = true;
            rig.crash();
            rig.start();
        }
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(rig.stop(), kelm::test::exitedWith(0));

    const auto last = runTicketsCommand(rig.programDir(), {"tickets"});
    ASSERT_EQ(last.status, kelm::test::exitedWith(0)) << last.err;
    const auto all = ticketsOf(last.out);
    const auto audit = kelm::tools::audit(kelm::tools::readJournal(pbx.file("journal")), all);
    EXPECT_TRUE(audit.clean()) << audit;
    EXPECT_EQ(all.size(), rig.tickets());
    EXPECT_GE(all.size(), 40u);
    EXPECT_GE(exports, 20u);

    // The follow, once it has caught up, lists exactly the same, across the roll-overs.
    EXPECT_GE(backups(rig.programDir()), backupsBefore + 3);
    ASSERT_TRUE(kelm::test::waitUntil(
        [&] { return ticketsOf(kelm::test::readFile(temp / "follow.csv")).size() >= all.size(); }, 20s));
    follow.signal(SIGTERM);
    EXPECT_EQ(follow.waitFor(10s), kelm::test::exitedWith(0));
    EXPECT_EQ(ticketsOf(kelm::test::readFile(temp / "follow.csv")), all);
    EXPECT_EQ(kelm::test::readFile(temp / "follow.err"), "");
}

} // namespace
