#pragma once

#include "shared/target_probe.h"

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace kelm {

// Where the search sends the probe datagram and how long it listens. The defaults are the
// product's; tests pass their own.
struct PbxSearchSettings {
    std::string group = "224.0.1.111";
    ProbePorts ports;
    std::chrono::milliseconds quietEnd{1000};  // a pass ends after this long without a datagram
    std::chrono::milliseconds passLimit{5000}; // and at the latest this long after it began, so
                                               // that a peer that keeps sending cannot hold it
};

// One PBX that answered: its reverse name, or its dotted address when there is none or it is not
// plain host-name text; and its dotted address.
struct FoundPbx {
    std::string name;
    std::string address;
    friend bool operator==(const FoundPbx&, const FoundPbx&) = default;
};

struct PbxSearchResult {
    // One per answering address, in the order the addresses first answered.
    std::vector<FoundPbx> found;
    std::size_t datagrams = 0; // every datagram counts, whatever its sender and content
    bool receiveTimeoutSet = false;
    bool answered() const { return datagrams > 0; }
    std::vector<std::string> names() const;
};

// The LAN search for PBXs: the probe datagram to a multicast group on both probe ports, three
// passes, each answer's sender turned into a name. It blocks for about three seconds when nobody
// answers; run it off any thread that must stay responsive.
class PbxSearch {
public:
    explicit PbxSearch(PbxSearchSettings settings = {});

    // A stop request ends the search at once, between look-ups; what was found so far is returned.
    PbxSearchResult run(std::stop_token stop = {}) const;

private:
    PbxSearchSettings settings_;
};

// Whether a reverse name can go into the host-name list as it stands: not empty, at most 255
// bytes, no control character (C0, DEL or, read as Latin-1, C1).
bool isPlainHostName(std::string_view name);

} // namespace kelm
