#pragma once

// Calls and minutes per day (or month) and extension, as the person who bills checks them.
//
// A row counts every call of its extension (DirNumber) that began in its day or month. Its seconds
// are the sum of the durations that can be read (both dates in a form that is read, and
// comparable); its minutes are those seconds / 60, rounded to a tenth, half up. Calls whose
// duration cannot be read are counted in calls and in without_duration, and add nothing to the
// seconds; a row with no readable duration at all shows its seconds and minutes as unknown ("-" in
// the table, empty in CSV, null in JSON). A call whose beginning cannot be read is counted under
// an unknown day, after the known ones.

#include "store/collector_reader.h"

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace kelm::tickets {

enum class SummaryPeriod { Day, Month };
enum class SummaryFormat { Table, Csv, Json };

class TicketSummary {
public:
    explicit TicketSummary(SummaryPeriod period) : period_(period) {}

    void add(const store::Ticket& ticket);
    // Rows by period, then by extension (numbers by their value, before other texts).
    void write(SummaryFormat format, std::ostream& out) const;

    struct Row {
        std::uint64_t calls = 0;
        std::uint64_t seconds = 0;
        std::uint64_t withoutDuration = 0;
    };
    struct Key {
        std::optional<std::string> period; // unknown when the beginning cannot be read
        std::string extension;
    };
    struct KeyOrder {
        bool operator()(const Key& a, const Key& b) const;
    };
    const std::map<Key, Row, KeyOrder>& rows() const { return rows_; }

    // 125 and "12.5" for 750 seconds.
    static std::uint64_t minuteTenths(std::uint64_t seconds);
    static std::string minutesText(std::uint64_t seconds);

private:
    void writeTable(std::ostream& out) const;
    void writeCsv(std::ostream& out) const;
    void writeJson(std::ostream& out) const;

    SummaryPeriod period_;
    std::map<Key, Row, KeyOrder> rows_;
};

} // namespace kelm::tickets
