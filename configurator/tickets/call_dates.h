#pragma once

// The call log's date texts are the PBX's own, in its local wall-clock time. They are read only to
// tell a call's length, its day and whether it lies within a period: never converted to another
// zone, and never written back in another form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelm::tickets {

struct WallClock {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::optional<int> zoneMinutes; // east of UTC, only where the text names its zone
};

// The forms read, year first only (a day-first or month-first text is ambiguous):
//   2009-03-05 14:07:09    (the simulated PBX's), also with 'T' for the blank and '/' for '-'
//   2009-03-05 14:07       (no seconds)
//   20090305T140709, 20090305140709
// each optionally followed by a fraction of a second (ignored) and a zone: Z, +01:00, +0100, +01.
// Blanks around the text are allowed. Nothing for any other text, or an impossible date.
std::optional<WallClock> readCallDate(std::string_view text);

// Whole seconds from begin to end. Nothing when the two cannot be compared without guessing a zone
// (one names a zone, the other does not) or when end lies before begin.
std::optional<std::int64_t> callDuration(const WallClock& begin, const WallClock& end);

// The same for the two texts of a ticket; nothing also when either cannot be read.
std::optional<std::int64_t> callDuration(std::string_view begin, std::string_view end);

// "2009-03-05" or "2009-03" of the date's day or month.
std::string dayOf(const WallClock& date);
std::string monthOf(const WallClock& date);

// A limit of a period, as --from and --to give it: a month, a day, a minute or a second.
struct DateBound {
    enum class Precision { Month, Day, Minute, Second };
    WallClock at;
    Precision precision = Precision::Day;
};

// "2009-03", "2009-03-05", "2009-03-05 14:07", "2009-03-05 14:07:09" ('T' for the blank too).
std::optional<DateBound> readDateBound(std::string_view text);

// Whether date, taken at the bound's precision, is at or after / at or before it: "--to
// 2009-03-05" takes in the whole day. The wall-clock texts are compared as they stand; a zone the
// call's text names does not move it.
bool atOrAfter(const WallClock& date, const DateBound& bound);
bool atOrBefore(const WallClock& date, const DateBound& bound);

} // namespace kelm::tickets
