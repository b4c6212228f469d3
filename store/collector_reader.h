#pragma once

// The tickets of one collector file, read as a stream with libxml2 for whoever bills: memory does
// not grow with the number of tickets, the texts come out in UTF-8 converted exactly from the
// file's encoding, and a byte that cannot be converted is kept, escaped, never dropped.

#include "store/ticket_layout.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kelm::store {

// One ticket element of a collector file, its texts in UTF-8. A text is absent when the element
// (or the attribute) is missing, empty when it is there without text.
struct Ticket {
    using enum ticket_layout::Field; // Ticket::DirNumber, ...

    std::array<std::optional<std::string>, ticket_layout::kFields.size()> texts;
    std::optional<std::string> subscriber;
    // Some byte of the file could not be converted and stands as \xNN in a text.
    bool unconverted = false;

    const std::string& text(ticket_layout::Field which) const
    {
        static const std::string kNone;
        return texts[which] ? *texts[which] : kNone;
    }
    bool operator==(const Ticket&) const = default;
};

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
    std::uint64_t tickets = 0; // ticket elements met, those skipped included
    std::string detail;        // what is wrong, for a message
    std::string encoding;      // the texts were converted from it
    bool stopped = false;      // the visitor ended the reading
};

// Index from 0 in document order; false ends the reading there.
using TicketVisitor = std::function<bool(std::uint64_t index, Ticket&& ticket)>;

// Reads the collector file open in fd from its first byte, by offset (the file position is left
// alone). Every ticket element without a namespace under the root list element is a ticket; those
// before firstWanted are only counted.
FileRead readCollectorFile(int fd, std::uint64_t firstWanted, const TicketVisitor& visit);

} // namespace kelm::store
