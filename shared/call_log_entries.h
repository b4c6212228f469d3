#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class kelm2__LocalCallLogResult;

namespace kelm {

// The five texts of a call, in the form the collector file stores them (an absent text is empty).
struct TicketTexts {
    std::string dirNumber;
    std::string initialDest;
    std::string corrNumber;
    std::string dateOfBegin;
    std::string dateOfEnd;
    friend bool operator==(const TicketTexts&, const TicketTexts&) = default;
};

// The PBX's identity of a call, the same in every answer that lists it.
struct CallId {
    std::int64_t timeId = 0;
    std::int64_t diffId = 0;
    friend bool operator==(const CallId&, const CallId&) = default;
};

struct CallLogEntry {
    std::optional<CallId> id; // absent when the PBX sent none
    TicketTexts texts;
};

// What a call-log answer holds, read once for the trace and for the collector.
struct CallLog {
    enum class Shape {
        Entries, // `total` entries, from 1 to what a fetch asks for
        None,    // a total of 0 or less
        TooMany, // a total above what a fetch asks for
        Short,   // fewer entries than the total: no list, or a missing entry among them
    };
    Shape shape = Shape::None;
    std::vector<CallLogEntry> entries; // position 0 the newest call; empty unless Entries
};

// The entries of a decoded call-log answer. An answer is used whole or not at all: a call left
// out now would never be ticketed, whereas a refused answer is fetched again at the next tick.
// The texts are normalised as the collector file stores them, so that a call compares equal to
// its own ticket read back from the file.
CallLog readCallLog(const kelm2__LocalCallLogResult& result);

} // namespace kelm
