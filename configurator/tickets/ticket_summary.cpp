/*
 * Sums tickets into rows keyed by period and extension, then writes them as an aligned table, as
 * CSV, or as JSON lines. The period is the day or month of a readable DateOfBegin, or none. Each
 * row counts calls, summed seconds, and calls without a duration. rows_ is ordered by KeyOrder:
 * dated periods first by their text, undated last, and extensions numerically within a period.
 * Every ticket must be added before write, which walks the rows in that order.
 */
#include "configurator/tickets/ticket_summary.h"

#include "configurator/tickets/call_dates.h"
#include "configurator/tickets/ticket_output.h"
#include "platform/utf8.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <tuple>
#include <vector>

namespace kelm::tickets {

namespace {

bool allDigits(const std::string& s)
{
    // An empty extension is not a number.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Extensions that are numbers by their value ("99" before "100"), then the others by their bytes.
bool extensionBefore(const std::string& a, const std::string& b)
{
    const bool aNumber = allDigits(a);
    const bool bNumber = allDigits(b);
    // Numeric extensions sort before all others.
    if (aNumber != bNumber)
        return aNumber;
    if (!aNumber)
        return a < b;
    // Leading zeros are dropped: "007" gives "7", and "000" gives an empty view.
    const auto significant = [](const std::string& s) {
        const auto first = s.find_first_not_of('0');
        return first == std::string::npos ? std::string_view() : std::string_view(s).substr(first);
    };
    const auto x = significant(a);
    const auto y = significant(b);
    // Shorter significant digits first, so "99" comes before "100". Ties fall to the full length
    // and bytes, so "7" comes before "007" and the two stay separate keys instead of merging in
    // the map.
    return std::tuple(x.size(), x, a.size(), a) < std::tuple(y.size(), y, b.size(), b);
}

// East Asian wide characters take two columns of a terminal.
bool wide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The columns a UTF-8 text takes in a table.
std::size_t widthOf(const std::string& text)
{
    std::size_t width = 0;
    for (std::string_view rest = text; !rest.empty();) {
        const auto c = platform::firstUtf8Character(rest);
        // A byte that does not start a valid character counts as one column and is skipped alone,
        // so malformed text still advances.
        if (!c) {
            ++width;
            rest.remove_prefix(1);
            continue;
        }
        width += wide(c->code) ? 2 : 1;
        rest.remove_prefix(c->length);
    }
    return width;
}

bool knownSeconds(const TicketSummary::Row& row)
{
    // Seconds mean something only if at least one call had a duration: with 3 calls and 3 without,
    // the row shows no seconds rather than 0.
    return row.withoutDuration < row.calls;
}

} // namespace

bool TicketSummary::KeyOrder::operator()(const Key& a, const Key& b) const
{
    if (a.period != b.period) {
        // Dated keys come before undated ones.
        if (!a.period || !b.period)
            return a.period.has_value();
        return *a.period < *b.period;
    }
    return extensionBefore(a.extension, b.extension);
}

std::uint64_t TicketSummary::minuteTenths(std::uint64_t seconds)
{
    // 87 seconds gives (87 + 3) / 6 = 15 tenths, so 1.45 minutes rounds up to 1.5; 86 gives 14, so
    // 1.4.
    return (seconds + 3) / 6; // seconds / 6 tenths of a minute, half up
}

std::string TicketSummary::minutesText(std::uint64_t seconds)
{
    const std::uint64_t tenths = minuteTenths(seconds);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

void TicketSummary::add(const store::Ticket& ticket)
{
    Key key;
    // An unreadable beginning leaves the period empty; such rows sort last and show as "-", an
    // empty field or null.
    if (const auto begin = readCallDate(ticket.text(store::Ticket::DateOfBegin)))
        key.period = period_ == SummaryPeriod::Day ? dayOf(*begin) : monthOf(*begin);
    key.extension = ticket.text(store::Ticket::DirNumber);
    Row& row = rows_[key];
    ++row.calls;
    if (const auto seconds =
            callDuration(ticket.text(store::Ticket::DateOfBegin), ticket.text(store::Ticket::DateOfEnd)))
        row.seconds += static_cast<std::uint64_t>(*seconds);
    else
        ++row.withoutDuration;
}

void TicketSummary::write(SummaryFormat format, std::ostream& out) const
{
    switch (format) {
    case SummaryFormat::Table:
        writeTable(out);
        return;
    case SummaryFormat::Csv:
        writeCsv(out);
        return;
    case SummaryFormat::Json:
        writeJson(out);
        return;
    }
}

void TicketSummary::writeTable(std::ostream& out) const
{
    constexpr std::size_t kColumns = 6;
    using Line = std::array<std::string, kColumns>;
    std::vector<Line> lines;
    // The header line takes part in the width count below.
    lines.push_back({period_ == SummaryPeriod::Day ? "day" : "month", "extension", "calls", "seconds", "minutes",
                     "without duration"});
    for (const auto& [key, row] : rows_) {
        const bool known = knownSeconds(row);
        lines.push_back({key.period.value_or("-"), key.extension, std::to_string(row.calls),
                         known ? std::to_string(row.seconds) : "-", known ? minutesText(row.seconds) : "-",
                         std::to_string(row.withoutDuration)});
    }
    std::array<std::size_t, kColumns> widths{};
    for (const auto& line : lines)
        for (std::size_t i = 0; i < kColumns; ++i)
            widths[i] = std::max(widths[i], widthOf(line[i]));
    // Texts to the left, numbers to the right.
    for (const auto& line : lines) {
        std::string text;
        for (std::size_t i = 0; i < kColumns; ++i) {
            // Widths are the maxima of every line, so the pad length never underflows.
            const std::string pad(widths[i] - widthOf(line[i]), ' ');
            if (i > 0)
                text += "  ";
            // The first two columns are left-aligned and the rest right-aligned.
            text += i < 2 ? line[i] + pad : pad + line[i];
        }
        // Removes any trailing padding.
        text.erase(text.find_last_not_of(' ') + 1);
        out << text << '\n';
    }
}

void TicketSummary::writeCsv(std::ostream& out) const
{
    out << (period_ == SummaryPeriod::Day ? "day" : "month") << ",extension,calls,seconds,minutes,without_duration\r\n";
    for (const auto& [key, row] : rows_) {
        const bool known = knownSeconds(row);
        writeCsvField(out, key.period.value_or(std::string()));
        out << ',';
        writeCsvField(out, key.extension);
        // Unknown seconds and minutes become empty fields.
        out << ',' << row.calls << ',' << (known ? std::to_string(row.seconds) : "") << ','
            << (known ? minutesText(row.seconds) : "") << ',' << row.withoutDuration << "\r\n";
    }
}

void TicketSummary::writeJson(std::ostream& out) const
{
    for (const auto& [key, row] : rows_) {
        const bool known = knownSeconds(row);
        nlohmann::ordered_json line;
        line[period_ == SummaryPeriod::Day ? "day" : "month"] =
            key.period ? nlohmann::ordered_json(*key.period) : nlohmann::ordered_json(nullptr);
        line["extension"] = key.extension;
        line["calls"] = row.calls;
        line["seconds"] = known ? nlohmann::ordered_json(row.seconds) : nlohmann::ordered_json(nullptr);
        // Minutes as a number from the rounded tenths: 15 tenths become 1.5.
        line["minutes"] = known ? nlohmann::ordered_json(static_cast<double>(minuteTenths(row.seconds)) / 10)
                                : nlohmann::ordered_json(nullptr);
        line["without_duration"] = row.withoutDuration;
        out << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    }
}

} // namespace kelm::tickets
