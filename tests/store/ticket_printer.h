/*
 * Gives googletest a readable form for Ticket in failure messages: the subscriber, then each field
 * named from ticket_layout::kFields, quoted or "absent", with an unconverted mark when set.
 */
#pragma once

// Tickets as a failing test shows them.

#include "store/collector_reader.h"

#include <ostream>

namespace kelm::store {

inline void PrintTo(const Ticket& ticket, std::ostream* out)
{
    const auto text = [&](const std::optional<std::string>& t) { *out << (t ? "\"" + *t + "\"" : "absent"); };
    *out << "{subscriber ";
    text(ticket.subscriber);
    for (std::size_t i = 0; i < ticket_layout::kFields.size(); ++i) {
        *out << ", " << ticket_layout::kFields[i] << " ";
        text(ticket.texts[i]);
    }
    *out << (ticket.unconverted ? ", unconverted}" : "}");
}

} // namespace kelm::store
