#pragma once

#include "configurator/tickets/call_dates.h"
#include "store/collector_reader.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kelm::tickets {

// Which tickets an export or a summary takes: by the beginning of the call and its directory
// number.
struct TicketFilter {
    std::optional<DateBound> from;        // the call began at or after it
    std::optional<DateBound> to;          // ... at or before it (the whole day, minute, ... it names)
    std::optional<std::string> extension; // DirNumber, exactly

    bool dated() const { return from || to; }
    // A ticket whose DateOfBegin cannot be read is never within a period.
    bool accepts(const store::Ticket& ticket) const;
    // Whether a period alone keeps the ticket out, its beginning being unreadable.
    bool leftOutUndated(const store::Ticket& ticket) const;
};

} // namespace kelm::tickets
