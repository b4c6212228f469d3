#include "configurator/tickets/ticket_filter.h"

namespace kelm::tickets {

bool TicketFilter::accepts(const Ticket& ticket) const
{
    if (extension && ticket.text(Ticket::DirNumber) != *extension)
        return false;
    if (!dated())
        return true;
    const auto begin = readCallDate(ticket.text(Ticket::DateOfBegin));
    return begin && (!from || atOrAfter(*begin, *from)) && (!to || atOrBefore(*begin, *to));
}

} // namespace kelm::tickets
