#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelm {

// A call-log fetch asks the PBX for its last calls, at most this many.
inline constexpr int kCallLogItems = 200;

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

// One call of the PBX's call log, decoded from its answer: what the trace of a fetch and the
// collector both read.
struct CallLogEntry {
    std::optional<CallId> id; // absent when the PBX sent none
    TicketTexts texts;
};

} // namespace kelm
