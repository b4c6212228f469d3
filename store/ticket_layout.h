#pragma once

// How the collector file holds its tickets: the one description of the layout, for the service
// that writes the file and for everything that reads it.

#include "store/xml_list.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kelm::store::ticket_layout {

inline constexpr std::string_view kList = "CallAccountingList"; // the root
inline constexpr std::string_view kTicket = "CallAccounting";   // one ticket, a child of the root
inline constexpr std::string_view kSubscriber = "subscriber";   // an attribute of the root and of each ticket

// A ticket's texts: its child elements, in the order the service writes them.
enum Field : std::size_t { DirNumber, InitialDest, CorrNumber, DateOfBegin, DateOfEnd };
inline constexpr std::array<std::string_view, 5> kFields{"DirNumber", "initialDest", "CorrNumber", "DateOfBegin",
                                                         "DateOfEnd"};

// The collector file as a list file.
inline const XmlListNames& listNames()
{
    static const XmlListNames names{std::string(kList), std::string(kTicket), {kFields.begin(), kFields.end()}};
    return names;
}

} // namespace kelm::store::ticket_layout
