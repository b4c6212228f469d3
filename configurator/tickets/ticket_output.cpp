/*
 * Writes tickets as CSV or JSON lines. begin writes the CSV header from the layout's field names
 * plus subscriber, duration and file. write emits one record in that same column order, computing
 * the duration from DateOfBegin and DateOfEnd. writeCsvField is also used by the summary's CSV.
 */
#include "configurator/tickets/ticket_output.h"

#include "configurator/tickets/call_dates.h"

#include <nlohmann/json.hpp>

namespace kelm::tickets {

namespace {

constexpr std::string_view kSubscriber = "subscriber";
constexpr std::string_view kDuration = "duration";
constexpr std::string_view kFile = "file";

nlohmann::ordered_json textOrNull(const std::optional<std::string>& text)
{
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

} // namespace

void writeCsvField(std::ostream& out, std::string_view text)
{
    // Fields without a comma, quote, CR or LF go out bare; others are quoted with each quote
    // doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out << text;
        return;
    }
    out << '"';
    for (const char c : text) {
        if (c == '"')
            out << '"';
        out << c;
    }
    out << '"';
}

void TicketWriter::begin()
{
    if (format_ != TicketFormat::Csv)
        return;
    for (const auto element : store::ticket_layout::kFields)
        out_ << element << ',';
    out_ << kSubscriber << ',' << kDuration << ',' << kFile << "\r\n";
}

void TicketWriter::write(const store::Ticket& ticket, std::string_view fileName)
{
    const auto duration = callDuration(ticket.text(store::Ticket::DateOfBegin), ticket.text(store::Ticket::DateOfEnd));
    if (format_ == TicketFormat::Csv) {
        for (const auto& text : ticket.texts) {
            // An absent text and an empty one both become an empty field here; only JSON tells
            // them apart, with null.
            writeCsvField(out_, text.value_or(std::string()));
            out_ << ',';
        }
        writeCsvField(out_, ticket.subscriber.value_or(std::string()));
        out_ << ',';
        // An unknown duration leaves the field empty between its commas.
        if (duration)
            out_ << *duration;
        out_ << ',';
        writeCsvField(out_, fileName);
        out_ << "\r\n";
        return;
    }
    nlohmann::ordered_json line;
    // ordered_json keeps insertion order, so the keys come in the CSV column order; kFields[i] is
    // paired with texts[i].
    for (std::size_t i = 0; i < store::ticket_layout::kFields.size(); ++i)
        line[std::string(store::ticket_layout::kFields[i])] = textOrNull(ticket.texts[i]);
    line[std::string(kSubscriber)] = textOrNull(ticket.subscriber);
    line[std::string(kDuration)] = duration ? nlohmann::ordered_json(*duration) : nlohmann::ordered_json(nullptr);
    line[std::string(kFile)] = std::string(fileName);
    // The texts are UTF-8 from libxml2; replace only guards the encoder against throwing.
    out_ << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

} // namespace kelm::tickets
