/*
 * Parses and compares call times. readCallDate reads an ISO 8601 style time into a WallClock: the
 * extended form with separators or the compact form without, with optional fractional seconds and
 * an optional zone. callDuration turns two such times into seconds by way of a day count since
 * 1970-01-01. readDateBound reads the command line's coarser YYYY-MM[-DD[ HH:MM[:SS]]] bounds
 * together with their precision, and atOrAfter and atOrBefore compare a call's wall-clock fields
 * with such a bound down to that precision, ignoring zones. Every parser reads through Cursor,
 * which only moves forward.
 */
#include "configurator/tickets/call_dates.h"

#include <array>
#include <cstdio>
#include <tuple>

namespace kelm::tickets {

namespace {

// A position in a string view. peek gives '\0' at the end, and a failed take leaves the position
// where it was.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool atEnd() const { return at_ == text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[at_]; }
    bool take(char c)
    {
        if (atEnd() || peek() != c)
            return false;
        ++at_;
        return true;
    }
    // Exactly count decimal digits.
    std::optional<int> digits(int count)
    {
        // If a non-digit is met midway, the position stays after the digits already taken; every
        // caller then gives up on the whole text.
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = peek();
            if (atEnd() || c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
            ++at_;
        }
        return value;
    }
    bool digit() const { return !atEnd() && peek() >= '0' && peek() <= '9'; }
    void skipBlanks()
    {
        while (!atEnd() && peek() == ' ')
            ++at_;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// The Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool leapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12 here; validDate checks the month before it calls this.
    return month == 2 && leapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

bool validDate(int year, int month, int day)
{
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

bool validTime(int hour, int minute, int second)
{
    // No lower bounds are needed because digits() only yields non-negative values; hour 24 and
    // second 60 are refused.
    return hour <= 23 && minute <= 59 && second <= 59;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t daysFromCivil(int year, int month, int day)
{
    // Years are counted from March, so February's leap day falls at the end of the year.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Trace for 1970-01-01: y=1969, era=4, yearOfEra=369, dayOfYear=(153*10+2)/5=306,
    // dayOfEra=134685+92-3+306=135080; 4*146097+135080=719468, minus 719468 gives 0.
    return era * 146097 + dayOfEra - 719468;
}

std::int64_t wallSeconds(const WallClock& w)
{
    // Counts in 64 bits, since the day count times 86400 can exceed int; the zone is not applied
    // here.
    return daysFromCivil(w.year, w.month, w.day) * 86400 + w.hour * 3600 + w.minute * 60 + w.second;
}

// The date part, in the extended (with sep) or the compact form.
bool readDate(Cursor& in, WallClock& w, bool& compact)
{
    // Exactly four year digits are required, so every year read here lies in 0 to 9999.
    const auto year = in.digits(4);
    if (!year)
        return false;
    w.year = *year;
    // The character after the year decides the form. '-' or '/' means extended, and the same
    // separator must then follow the month, so "2024-05/06" is refused. Anything else means
    // compact, as in "20240506".
    const char separator = in.peek();
    compact = separator != '-' && separator != '/';
    if (!compact)
        in.take(separator);
    const auto month = in.digits(2);
    if (!month || (!compact && !in.take(separator)))
        return false;
    const auto day = in.digits(2);
    if (!day || !validDate(*year, *month, *day))
        return false;
    w.month = *month;
    w.day = *day;
    return true;
}

bool readZone(Cursor& in, WallClock& w)
{
    // 'Z' stands for UTC, an offset of 0.
    if (in.take('Z')) {
        w.zoneMinutes = 0;
        return true;
    }
    const char sign = in.peek();
    if (sign != '+' && sign != '-')
        return false;
    in.take(sign);
    const auto hours = in.digits(2);
    if (!hours || *hours > 23)
        return false;
    int minutes = 0;
    // The minutes may follow a colon or come straight after the hours: "+01:30" and "+0130" are
    // both 90 minutes, and "+01" alone is 60. A colon must be followed by two digits.
    const bool colon = in.take(':');
    if (colon || in.digit()) {
        const auto m = in.digits(2);
        if (!m || *m > 59)
            return false;
        minutes = *m;
    }
    const int offset = *hours * 60 + minutes;
    // For example, "-05:30" gives -330.
    w.zoneMinutes = sign == '-' ? -offset : offset;
    return true;
}

// Returns -1, 0 or 1 from only the leading fields the precision covers. A Day bound of 2024-05-06
// compares equal to every time on that day, so --to takes in the whole day or month.
int compareAt(const WallClock& date, const DateBound& bound)
{
    const auto& b = bound.at;
    std::array<int, 6> a{date.year, date.month, date.day, date.hour, date.minute, date.second};
    std::array<int, 6> limit{b.year, b.month, b.day, b.hour, b.minute, b.second};
    std::size_t fields = 6;
    switch (bound.precision) {
    case DateBound::Precision::Month:
        fields = 2;
        break;
    case DateBound::Precision::Day:
        fields = 3;
        break;
    case DateBound::Precision::Minute:
        fields = 5;
        break;
    case DateBound::Precision::Second:
        break;
    }
    for (std::size_t i = 0; i < fields; ++i) {
        if (a[i] != limit[i])
            return a[i] < limit[i] ? -1 : 1;
    }
    return 0;
}

} // namespace

std::optional<WallClock> readCallDate(std::string_view text)
{
    Cursor in(text);
    in.skipBlanks();
    WallClock w;
    bool compact = false;
    if (!readDate(in, w, compact))
        return std::nullopt;
    // In the compact form the T is optional, so "20240506T101500" and "20240506101500" both read.
    // The extended form needs a T or a space.
    if (compact)
        in.take('T');
    else if (!in.take('T') && !in.take(' '))
        return std::nullopt;
    const auto hour = in.digits(2);
    // The extended form needs a colon between hour and minute; the compact form has none.
    if (!hour || (!compact && !in.take(':')))
        return std::nullopt;
    const auto minute = in.digits(2);
    if (!minute)
        return std::nullopt;
    int second = 0;
    // Seconds may be left out in the extended form only: a compact text always has them.
    if (compact || in.take(':')) {
        const auto s = in.digits(2);
        if (!s)
            return std::nullopt;
        second = *s;
        // The fraction's digits are read and dropped. A '.' or ',' must be followed by at least
        // one digit.
        if (in.take('.') || in.take(',')) {
            if (!in.digit())
                return std::nullopt;
            while (in.digit())
                in.digits(1);
        }
    }
    if (!validTime(*hour, *minute, second))
        return std::nullopt;
    w.hour = *hour;
    w.minute = *minute;
    w.second = second;
    // Blanks may come before the zone and at the end; any other trailing text refuses the whole
    // time.
    in.skipBlanks();
    if (!in.atEnd() && !readZone(in, w))
        return std::nullopt;
    in.skipBlanks();
    if (!in.atEnd())
        return std::nullopt;
    return w;
}

std::optional<std::int64_t> callDuration(const WallClock& begin, const WallClock& end)
{
    // A time with a zone cannot be compared with one without.
    if (begin.zoneMinutes.has_value() != end.zoneMinutes.has_value())
        return std::nullopt;
    const std::int64_t seconds =
        wallSeconds(end) - wallSeconds(begin) - (end.zoneMinutes.value_or(0) - begin.zoneMinutes.value_or(0)) * 60;
    // An end before its begin gives nullopt, never a negative duration.
    if (seconds < 0)
        return std::nullopt;
    return seconds;
}

std::optional<std::int64_t> callDuration(std::string_view begin, std::string_view end)
{
    const auto from = readCallDate(begin);
    // The end is parsed only when the begin parsed.
    const auto to = from ? readCallDate(end) : std::nullopt;
    return to ? callDuration(*from, *to) : std::nullopt;
}

std::string dayOf(const WallClock& date)
{
    // Years from readCallDate have four digits, so the 10 characters and the terminator fit in 16.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::string monthOf(const WallClock& date)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", date.year, date.month);
    return text;
}

std::optional<DateBound> readDateBound(std::string_view text)
{
    Cursor in(text);
    DateBound bound;
    // Fields finer than the final precision keep WallClock's defaults; compareAt never reaches
    // them.
    auto& at = bound.at;
    const auto year = in.digits(4);
    // A month is required, so "2024" alone is refused. Only '-' separates here, unlike in
    // readCallDate.
    const auto month = year && in.take('-') ? in.digits(2) : std::nullopt;
    if (!month || *month < 1 || *month > 12)
        return std::nullopt;
    at.year = *year;
    at.month = *month;
    bound.precision = DateBound::Precision::Month;
    // Each stage returns once the text ends, recording how far it got: "2024-05" has Month
    // precision and "2024-05-06" Day precision.
    if (in.atEnd())
        return bound;
    const auto day = in.take('-') ? in.digits(2) : std::nullopt;
    if (!day || !validDate(at.year, at.month, *day))
        return std::nullopt;
    at.day = *day;
    bound.precision = DateBound::Precision::Day;
    if (in.atEnd())
        return bound;
    // A T or a space separates day and time, and both hour and minute are then required.
    const auto hour = in.take('T') || in.take(' ') ? in.digits(2) : std::nullopt;
    const auto minute = hour && in.take(':') ? in.digits(2) : std::nullopt;
    // Checking with second 0 tests only the hour and minute.
    if (!minute || !validTime(*hour, *minute, 0))
        return std::nullopt;
    at.hour = *hour;
    at.minute = *minute;
    bound.precision = DateBound::Precision::Minute;
    if (in.atEnd())
        return bound;
    const auto second = in.take(':') ? in.digits(2) : std::nullopt;
    // Seconds end the text: a zone, a fraction or any trailing character refuses it.
    if (!second || !validTime(at.hour, at.minute, *second) || !in.atEnd())
        return std::nullopt;
    at.second = *second;
    bound.precision = DateBound::Precision::Second;
    return bound;
}

// For example, a Month bound of 2024-05 as --from accepts every call from 2024-05-01 00:00:00 on.
bool atOrAfter(const WallClock& date, const DateBound& bound)
{
    return compareAt(date, bound) >= 0;
}

bool atOrBefore(const WallClock& date, const DateBound& bound)
{
    return compareAt(date, bound) <= 0;
}

} // namespace kelm::tickets
