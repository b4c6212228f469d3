#pragma once

// Tickets as the person who bills takes them in: CSV (RFC 4180, UTF-8, a header line, CRLF line
// ends) or JSON lines, one object per ticket. The texts are written as the file holds them.

#include "store/collector_reader.h"

#include <ostream>
#include <string_view>

namespace kelm::tickets {

enum class TicketFormat { Csv, Json };

class TicketWriter {
public:
    TicketWriter(TicketFormat format, std::ostream& out) : format_(format), out_(out) {}

    // The CSV header line; nothing for JSON lines.
    void begin();
    // The columns: the five texts, the subscriber attribute, the duration in whole seconds (empty
    // where either date cannot be read) and the name of the file the ticket came from. In JSON an
    // absent text or an unknown duration is null.
    void write(const store::Ticket& ticket, std::string_view fileName);

private:
    TicketFormat format_;
    std::ostream& out_;
};

// One CSV field, quoted where it must be.
void writeCsvField(std::ostream& out, std::string_view text);

} // namespace kelm::tickets
