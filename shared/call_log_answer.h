#pragma once

#include "shared/call_log_entries.h"

#include <vector>

class kelm2__LocalCallLogResult;

namespace kelm {

// What a call-log answer of the PBX holds, decoded once by the session client.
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
