// Calls and minutes per day or month and extension: the rows, the rounding of the minutes, calls
// without a readable duration, and the three forms.
#include "configurator/tickets/ticket_summary.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"
#include "tests/tickets/python_readback.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using kelm::tickets::SummaryFormat;
using kelm::tickets::SummaryPeriod;
using kelm::store::Ticket;
using kelm::tickets::TicketSummary;
using nlohmann::json;

// Builds a ticket with only DirNumber and the two dates set; the other texts stay as a default
// Ticket has them.
Ticket call(const std::string& dir, const std::string& begin, const std::string& end)
{
    Ticket t;
    t.texts[Ticket::DirNumber] = dir;
    t.texts[Ticket::DateOfBegin] = begin;
    t.texts[Ticket::DateOfEnd] = end;
    return t;
}

TicketSummary sample(SummaryPeriod period)
{
    TicketSummary summary(period);
    // The seven calls cover a call across midnight, counted on the day it began; a DateOfEnd in a
    // zone that DateOfBegin lacks, counted as a call without duration; and an unreadable
    // DateOfBegin, which has neither day nor duration.
    for (const auto& t : {
             call("1001", "2009-03-05 10:00:00", "2009-03-05 10:02:08"),         // 128 s
             call("201", "2009-03-05 14:07:09", "2009-03-05 14:07:39"),          // 30 s
             call("201", "2009-03-05 18:00:00", "2009-03-05 18:00:03"),          // 3 s
             call("\u5F20\u4E09", "2009-03-05 23:59:00", "2009-03-06 00:01:00"), // 120 s
             call("201", "2009-03-06 08:00:00", "2009-03-06 08:00:00+01:00"),    // no duration: one zone
             call("201", "2009-04-01 08:00:00", "2009-04-01 08:30:00"),          // 1800 s
             call("202", "yesterday", "2009-03-06 10:00:00"),                    // no day, no duration
         })
        summary.add(t);
    return summary;
}

TEST(TicketSummaryTest, MinutesAreTheSecondsOverSixtyRoundedToATenthHalfUp)
{
    // Minutes are seconds / 60 rounded to one place with halves up: 3 s is 0.05, so 0.1; 33 s is
    // 0.55, so 0.6; 32 s is 0.533, so 0.5; 3599 s is 59.98, so 60.0.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0.0"},  {2, "0.0"},  {3, "0.1"},    {27, "0.5"},    {32, "0.5"},
        {33, "0.6"}, {60, "1.0"}, {750, "12.5"}, {3599, "60.0"},
    };
    for (const auto& [seconds, minutes] : cases)
        EXPECT_EQ(TicketSummary::minutesText(seconds), minutes) << seconds;
}

TEST(TicketSummaryTest, ATableForPeopleByDayThenExtensionUnknownLast)
{
    std::ostringstream out;
    sample(SummaryPeriod::Day).write(SummaryFormat::Table, out);
    // Within 2009-03-05, 201 comes before 1001 and the non-digit name last; 201's row adds 30 and
    // 3 seconds to 33, or 0.6 minutes; a row whose only call lacks a duration shows '-' for
    // seconds and minutes, and the row without a day, '-', comes last.
    EXPECT_EQ(out.str(), "day         extension  calls  seconds  minutes  without duration\n"
                         "2009-03-05  201            2       33      0.6                 0\n"
                         "2009-03-05  1001           1      128      2.1                 0\n"
                         "2009-03-05  \u5F20\u4E09           1      120      2.0                 0\n"
                         "2009-03-06  201            1        -        -                 1\n"
                         "2009-04-01  201            1     1800     30.0                 0\n"
                         "-           202            1        -        -                 1\n");
}

TEST(TicketSummaryTest, CsvAndJsonByMonthReadBackByPython)
{
    const kelm::test::TempDir temp;
    const auto summary = sample(SummaryPeriod::Month);
    std::ostringstream csv;
    summary.write(SummaryFormat::Csv, csv);
    kelm::test::writeFile(temp / "summary.csv", csv.str());
    // By month the three 201 calls of March share one row: 33 known seconds and 1 without
    // duration, so a row with some durations shows their sum; the dayless row has empty fields.
    EXPECT_EQ(kelm::test::csvRows(temp / "summary.csv"),
              json::array({{"month", "extension", "calls", "seconds", "minutes", "without_duration"},
                           {"2009-03", "201", "3", "33", "0.6", "1"},
                           {"2009-03", "1001", "1", "128", "2.1", "0"},
                           {"2009-03", "\u5F20\u4E09", "1", "120", "2.0", "0"},
                           {"2009-04", "201", "1", "1800", "30.0", "0"},
                           {"", "202", "1", "", "", "1"}}));
    std::ostringstream lines;
    summary.write(SummaryFormat::Json, lines);
    kelm::test::writeFile(temp / "summary.json", lines.str());
    // JSON has the same five rows, with numbers as numbers and null where the CSV was empty.
    const json objects = kelm::test::jsonLines(temp / "summary.json");
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_EQ(objects[0], (json{{"month", "2009-03"},
                                {"extension", "201"},
                                {"calls", 3},
                                {"seconds", 33},
                                {"minutes", 0.6},
                                {"without_duration", 1}}));
    EXPECT_EQ(objects[4], (json{{"month", nullptr},
                                {"extension", "202"},
                                {"calls", 1},
                                {"seconds", nullptr},
                                {"minutes", nullptr},
                                {"without_duration", 1}}));
}

} // namespace
