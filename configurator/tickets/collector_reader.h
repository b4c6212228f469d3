#pragma once

// The tickets of one collector file, read as a stream with libxml2: memory does not grow with the
// number of tickets.

#include "configurator/tickets/ticket.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kelm::tickets {

struct FileRead {
    enum class Status {
        Read,
        Unreadable,      // reading failed
        DocumentType,    // refused: a collector file has none, and its internal subset could be made costly
        UnknownEncoding, // the declared encoding is none that can be converted
        NotCollector,    // well-formed so far, but its root is not a ticket list
        NotWellFormed,   // the tickets before the fault were read
    };
    Status status = Status::Read;
    std::uint64_t tickets = 0; // CallAccounting elements met, those skipped included
    std::string detail;        // what is wrong, for a message
    std::string encoding;      // the texts were converted from it
    bool stopped = false;      // the visitor ended the reading
};

// Index from 0 in document order; false ends the reading there.
using TicketVisitor = std::function<bool(std::uint64_t index, Ticket&& ticket)>;

// Reads the collector file open in fd from its first byte, by offset (the file position is left
// alone). Every CallAccounting element without a namespace under the root CallAccountingList is a
// ticket; those before firstWanted are only counted.
FileRead readCollectorFile(int fd, std::uint64_t firstWanted, const TicketVisitor& visit);

} // namespace kelm::tickets
