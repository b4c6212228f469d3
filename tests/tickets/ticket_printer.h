/*
 * Lets GoogleTest show a Ticket in a failure message: the subscriber and each named text in
 * quotes, absent ones as absent, and an unconverted mark at the end.
 */
#pragma once

// Tickets as a failing test shows them.

#include "configurator/tickets/ticket.h"

#include <ostream>

namespace kelm::tickets {

inline void PrintTo(const Ticket& ticket, std::ostream* out)
{
    const auto text = [&](const std::optional<std::string>& t) { *out << (t ? "\"" + *t + "\"" : "absent"); };
    *out << "{subscriber ";
    text(ticket.subscriber);
    for (std::size_t i = 0; i < Ticket::kTexts; ++i) {
        *out << ", " << Ticket::kElements[i] << " ";
        text(ticket.texts[i]);
    }
    *out << (ticket.unconverted ? ", unconverted}" : "}");
}

} // namespace kelm::tickets
