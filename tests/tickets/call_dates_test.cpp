// The call log's date texts: the forms read, the durations told, and the periods of --from/--to.
#include "configurator/tickets/call_dates.h"
#include "configurator/tickets/ticket_filter.h"

#include <gtest/gtest.h>

namespace {

using kelm::tickets::callDuration;
using kelm::tickets::readCallDate;
using kelm::tickets::readDateBound;
using kelm::store::Ticket;
using kelm::tickets::TicketFilter;

// Each case says whether readCallDate accepts the text and, if so, the time of day and zone it
// yields; the date fields are not compared here.
TEST(CallDatesTest, ReadsTheSimulatorsFormAndCommonIsoFormsAndNothingElse)
{
    const struct {
        const char* text;
        bool read;
        int hour, minute, second;
        // Offset from UTC in minutes, east positive, or empty when the text names no zone: +01:00
        // gives 60, -0530 gives -(5*60+30) = -330.
        std::optional<int> zone;
    } cases[] = {
        {"2009-03-05 14:07:09", true, 14, 7, 9, {}},
        {"2009-03-05T14:07:09", true, 14, 7, 9, {}},
        {"2009/03/05 14:07:09", true, 14, 7, 9, {}},
        {"2009-03-05 14:07", true, 14, 7, 0, {}},
        {"2009-03-05T14:07:09.750", true, 14, 7, 9, {}},
        {"2009-03-05T14:07:09Z", true, 14, 7, 9, 0},
        {"2009-03-05T14:07:09+01:00", true, 14, 7, 9, 60},
        {"2009-03-05 14:07:09 -0530", true, 14, 7, 9, -330},
        {"2009-03-05T14:07:09+08", true, 14, 7, 9, 480},
        {"20090305T140709", true, 14, 7, 9, {}},
        {"20090305140709", true, 14, 7, 9, {}},
        {"  2009-03-05 14:07:09 ", true, 14, 7, 9, {}},
        {"2008-02-29 00:00:00", true, 0, 0, 0, {}},
        // Not read: day first, impossible dates, no time, trailing text, mixed separators.
        {"05/03/2009 14:07:09", false, 0, 0, 0, {}},
        {"2009-02-29 10:00:00", false, 0, 0, 0, {}},
        {"2009-13-01 10:00:00", false, 0, 0, 0, {}},
        {"2009-03-05 24:00:00", false, 0, 0, 0, {}},
        {"2009-03-05 14:60:00", false, 0, 0, 0, {}},
        {"2009-03-05", false, 0, 0, 0, {}},
        {"2009-03-05 14:07:09\xC3\xA9", false, 0, 0, 0, {}}, // as pbxsim --non-ascii writes it
        {"2009-03/05 14:07:09", false, 0, 0, 0, {}},
        {"2009-03-05 14:07:09+25:00", false, 0, 0, 0, {}},
        {"2009-03-05 4:07:09", false, 0, 0, 0, {}},
        {"", false, 0, 0, 0, {}},
        {"yesterday", false, 0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        const auto date = readCallDate(c.text);
        ASSERT_EQ(date.has_value(), c.read) << c.text;
        if (!date)
            continue;
        EXPECT_EQ(date->hour, c.hour) << c.text;
        EXPECT_EQ(date->minute, c.minute) << c.text;
        EXPECT_EQ(date->second, c.second) << c.text;
        // Comparing the optionals also checks that a text without a zone leaves zoneMinutes empty
        // rather than 0.
        EXPECT_EQ(date->zoneMinutes, c.zone) << c.text;
    }
}

// callDuration yields whole seconds, or nothing when either side cannot be read, when only one
// side has a zone, or when the end comes before the beginning.
TEST(CallDatesTest, DurationIsTheWallClockDifferenceAndNeverGuessesAZone)
{
    const struct {
        const char* begin;
        const char* end;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"2009-03-05 14:07:09", "2009-03-05 14:09:17", 128},
        {"2009-03-05 14:07:09", "2009-03-05 14:07:09", 0},
        {"2008-12-31 23:59:30", "2009-01-01 00:00:30", 60},        // a year's end
        {"2008-02-28 23:00:00", "2008-03-01 01:00:00", 26 * 3600}, // a leap day between
        {"2009-03-05 14:07:09.900", "2009-03-05 14:07:10.100", 1}, // fractions are not counted
        {"2009-03-05T14:07:09Z", "2009-03-05T15:08:09+01:00", 60},
        {"2009-03-05T14:07:09+01:00", "2009-03-05T14:08:09+01:00", 60},
        {"2009-03-05 14:07:09", "2009-03-05 14:08:09 +0100", {}}, // a zone on one side only
        {"2009-03-05 14:07:09", "2009-03-05 14:07:08", {}},       // ends before it begins
        {"2009-03-05 14:07:09", "", {}},
        {"soon", "2009-03-05 14:07:09", {}},
    };
    // EXPECT rather than ASSERT, so every case is reported. For example, 14:07:09Z to
    // 15:08:09+01:00 is 14:07:09 to 14:08:09 in UTC, so 60.
    for (const auto& c : cases)
        EXPECT_EQ(callDuration(c.begin, c.end), c.seconds) << c.begin << " .. " << c.end;
}

// A day bound admits the whole day, a month bound the whole month, and a minute bound every second
// of it. Once any bound is set, a call whose beginning cannot be read is refused.
TEST(CallDatesTest, BoundsTakeInTheWholeMonthDayOrMinuteTheyName)
{
    // A ticket holding only the two texts the filter looks at here: the extension and the
    // beginning.
    const auto call = [](const char* begin, const char* dir = "201") {
        Ticket t;
        t.texts[Ticket::DirNumber] = dir;
        t.texts[Ticket::DateOfBegin] = begin;
        return t;
    };
    const struct {
        const char* from;
        const char* to;
        const char* begin;
        bool accepted;
    } cases[] = {
        {"2009-03-05", "2009-03-05", "2009-03-05 00:00:00", true},
        {"2009-03-05", "2009-03-05", "2009-03-05 23:59:59", true},
        {"2009-03-05", "2009-03-05", "2009-03-06 00:00:00", false},
        {"2009-03-05", "2009-03-05", "2009-03-04 23:59:59", false},
        {"2009-03", "2009-03", "2009-03-31 23:59:59", true},
        {"2009-03", "2009-03", "2009-04-01 00:00:00", false},
        {"2009-03-05 14:07", "2009-03-05 14:07", "2009-03-05 14:07:59", true},
        {"2009-03-05T14:07:10", nullptr, "2009-03-05 14:07:09", false},
        {nullptr, "2009-03-05 14:07:09", "2009-03-05 14:07:09", true},
        // The call's own zone does not move its wall clock.
        {"2009-03-05", "2009-03-05", "2009-03-05T23:30:00-05:00", true},
        {"2009-03-05", nullptr, "not a date", false},
    };
    // A fresh filter for each case, so no bound carries over into the next one.
    for (const auto& c : cases) {
        TicketFilter filter;
        if (c.from)
            filter.from = readDateBound(c.from);
        if (c.to)
            filter.to = readDateBound(c.to);
        // Every bound text in the table must be readable, or the acceptance check below would run
        // without that bound.
        ASSERT_EQ(filter.from.has_value(), c.from != nullptr) << c.from;
        ASSERT_EQ(filter.to.has_value(), c.to != nullptr) << c.to;
        EXPECT_EQ(filter.accepts(call(c.begin)), c.accepted) << c.begin;
    }
    // With no date bound the beginning is not read, so an unreadable date passes; the extension
    // must match whole, so 2011 is not 201.
    TicketFilter byExtension;
    byExtension.extension = "201";
    EXPECT_TRUE(byExtension.accepts(call("not a date", "201")));
    EXPECT_FALSE(byExtension.accepts(call("2009-03-05 00:00:00", "2011")));
    for (const char* refused : {"2009", "2009-3", "2009-03-32", "2009-03-05 14", "2009-03-05 14:07:09Z", "05.03.2009"})
        EXPECT_FALSE(readDateBound(refused)) << refused;
}

} // namespace
