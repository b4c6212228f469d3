#pragma once

// Every ticket of the collector files exactly once, oldest first: at the first step those written
// so far, at each later step those written since, whatever the service did in between (saves,
// roll-overs, restarts, files kept aside).

#include "configurator/tickets/collector_directory.h"
#include "store/collector_reader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kelm::tickets {

class TicketFeed {
public:
    using Sink = std::function<void(const store::Ticket&, std::string_view fileName)>;

    // Messages go to err, one line each.
    TicketFeed(const CollectorDirectory& files, std::ostream& err);

    // Hands every ticket not handed out before to sink, oldest first. False when something could
    // not be read: what could be read was handed out, and err says what was left.
    bool step(const Sink& sink);

    // Tickets handed out so far.
    std::uint64_t delivered() const { return delivered_; }

private:
    // The collector file being followed, from its creation to its move to an earlier file's name.
    struct Generation {
        platform::UniqueFd file; // held open, so that its inode number is not given to another file
        std::optional<FileIdentity> id;
        FileStamp stamp;
        std::uint64_t tickets = 0; // handed out, from its first on
        std::optional<store::Ticket> last;
    };
    struct Pass {
        store::FileRead read;
        bool continues = true; // the file holds the generation's tickets handed out, then more
        std::optional<store::Ticket> last;
    };

    // Hands out the tickets of fd from index from on; with from > 0 only when the ticket before
    // it is the last one handed out of the generation.
    Pass pass(int fd, const std::string& name, std::uint64_t from, const Sink& sink);
    // Whether the file holds the generation's tickets handed out (then maybe more).
    bool continuesGeneration(int fd);
    platform::UniqueFd openEarlier(const EarlierFile& file);
    bool readEarlier(const std::vector<const EarlierFile*>& fresh, bool& generationMoved, const Sink& sink);
    bool readCurrent(CollectorSnapshot& snap, bool generationMoved, const Sink& sink);
    bool report(const std::string& name, const store::FileRead& read);

    const CollectorDirectory& files_;
    std::ostream& err_;
    bool started_ = false;
    std::set<std::string> earlierDone_;
    std::set<std::string> unopened_; // said so
    Generation generation_;
    std::set<std::string> saidUnconverted_;
    std::string lastError_;      // of the listing, said once while it lasts
    std::string currentRefused_; // the same for the collector file
    std::uint64_t delivered_ = 0;
};

} // namespace kelm::tickets
