/*
 * Implements both TicketFilter tests: acceptance by exact DirNumber and, when from or to is set,
 * by a readable DateOfBegin within them; and whether the period alone left a ticket out.
 */
#include "configurator/tickets/ticket_filter.h"

namespace kelm::tickets {

namespace {

bool ofExtension(const store::Ticket& ticket, const std::optional<std::string>& extension)
{
    return !extension || ticket.text(store::Ticket::DirNumber) == *extension;
}

} // namespace

bool TicketFilter::accepts(const store::Ticket& ticket) const
{
    if (!ofExtension(ticket, extension))
        return false;
    if (!dated())
        return true;
    const auto begin = readCallDate(ticket.text(store::Ticket::DateOfBegin));
    return begin && (!from || atOrAfter(*begin, *from)) && (!to || atOrBefore(*begin, *to));
}

bool TicketFilter::leftOutUndated(const store::Ticket& ticket) const
{
    // Same tests as accepts, but true only when the extension matches and the date cannot be read,
    // so tickets of other extensions are not counted as undated.
    return dated() && ofExtension(ticket, extension) && !readCallDate(ticket.text(store::Ticket::DateOfBegin));
}

} // namespace kelm::tickets
