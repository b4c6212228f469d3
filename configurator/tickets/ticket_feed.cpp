#include "configurator/tickets/ticket_feed.h"

namespace kelm::tickets {

TicketFeed::TicketFeed(const CollectorDirectory& files, std::ostream& err) : files_(files), err_(err) {}

// False, with a message, for a file whose tickets could not all be read.
bool TicketFeed::report(const std::string& name, const store::FileRead& read)
{
    switch (read.status) {
    case store::FileRead::Status::Read:
        return true;
    case store::FileRead::Status::NotWellFormed:
        err_ << name << ": not well-formed (" << read.detail << "); the tickets after that point are not listed\n";
        break;
    case store::FileRead::Status::Unreadable:
        err_ << name << ": cannot be read; the tickets after that point are not listed\n";
        break;
    case store::FileRead::Status::DocumentType:
    case store::FileRead::Status::UnknownEncoding:
    case store::FileRead::Status::NotCollector:
        err_ << name << ": not read, " << read.detail << "\n";
        break;
    }
    return false;
}

TicketFeed::Pass TicketFeed::pass(int fd, const std::string& name, std::uint64_t from, const Sink& sink)
{
    Pass p;
    bool checked = from == 0;
    std::optional<std::uint64_t> unconverted;
    p.read = store::readCollectorFile(fd, checked ? 0 : from - 1, [&](std::uint64_t index, store::Ticket&& ticket) {
        if (!checked) {
            checked = true;
            p.continues = generation_.last && ticket == *generation_.last;
            return p.continues;
        }
        if (ticket.unconverted && !unconverted)
            unconverted = index;
        sink(ticket, name);
        ++delivered_;
        p.last = std::move(ticket);
        return true;
    });
    if (!checked && p.read.status == store::FileRead::Status::Read)
        p.continues = false; // fewer tickets than were handed out of it
    if (unconverted && saidUnconverted_.insert(name).second)
        err_ << name << ": ticket " << *unconverted + 1 << " holds bytes that are not " << p.read.encoding
             << ", shown as \\xNN\n";
    return p;
}

bool TicketFeed::continuesGeneration(int fd)
{
    if (generation_.id && identityOf(fd) == *generation_.id)
        return true;
    bool same = false;
    store::readCollectorFile(fd, generation_.tickets - 1, [&](std::uint64_t, store::Ticket&& ticket) {
        same = generation_.last && ticket == *generation_.last;
        return false;
    });
    return same;
}

platform::UniqueFd TicketFeed::openEarlier(const EarlierFile& file)
{
    std::string error;
    platform::UniqueFd fd = files_.open(file.name, error);
    if (!fd.valid() && unopened_.insert(file.name).second)
        err_ << error << "; its tickets are not listed\n";
    return fd;
}

// Earlier files new to this feed, one open at a time however many there are. Where the collector
// file followed so far went (a roll-over, or kept aside at a start) is known by its content: the
// same file, or one whose ticket before the generation's next is the last one handed out. Its new
// tickets come first; the files made after it follow whole, in their names' order.
bool TicketFeed::readEarlier(const std::vector<const EarlierFile*>& fresh, bool& generationMoved, const Sink& sink)
{
    bool complete = true;
    std::optional<std::size_t> continuation;
    const bool following = started_ && generation_.tickets > 0;
    if (following) {
        for (std::size_t i = 0; i < fresh.size() && !continuation; ++i) {
            const platform::UniqueFd fd = openEarlier(*fresh[i]);
            if (fd.valid() && continuesGeneration(fd.get()))
                continuation = i;
        }
    }
    generationMoved = continuation.has_value() || (started_ && !following && !fresh.empty());
    std::vector<std::size_t> order;
    if (continuation)
        order.push_back(*continuation);
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        if (i != continuation)
            order.push_back(i);
    }
    for (const std::size_t i : order) {
        const EarlierFile& file = *fresh[i];
        // Said once: a file that cannot be opened now is not tried again.
        earlierDone_.insert(file.name);
        const platform::UniqueFd fd = openEarlier(file);
        if (!fd.valid()) {
            complete = false;
            continue;
        }
        std::uint64_t from = 0;
        if (i == continuation) {
            if (generation_.id && identityOf(fd.get()) == *generation_.id)
                continue; // the very file read last: nothing new in it
            from = generation_.tickets;
        } else if (following && !continuation) {
            err_ << file.name << ": does not continue the " << generation_.tickets << " tickets listed from "
                 << store::collectorFileName("", files_.base()) << "; all its tickets are listed\n";
        }
        complete = report(file.name, pass(fd.get(), file.name, from, sink).read) && complete;
    }
    return complete;
}

bool TicketFeed::readCurrent(CollectorSnapshot& snap, bool generationMoved, const Sink& sink)
{
    if (generationMoved)
        generation_ = {};
    if (!snap.currentRefused.empty()) {
        if (snap.currentRefused != currentRefused_)
            err_ << snap.currentRefused << "; its tickets are not listed\n";
        currentRefused_ = snap.currentRefused;
        return false;
    }
    currentRefused_.clear();
    // Missing (between a roll-over's move and the new file, or removed: the service writes it
    // again), or a second name of an earlier file, whose tickets are that file's.
    if (!snap.current.valid() || snap.currentAlsoNamed)
        return true;
    const std::string name = store::collectorFileName("", files_.base());
    const FileIdentity id = snap.currentId;
    const FileStamp stamp = stampOf(snap.current.get());
    if (generation_.id && *generation_.id == id && generation_.stamp == stamp)
        return true; // not saved since: a save always writes a new file
    Pass p = pass(snap.current.get(), name, generation_.tickets, sink);
    if (!p.continues && p.read.status == store::FileRead::Status::Read) {
        // Replaced by another file while the service was stopped, say: a generation of its own.
        err_ << name << ": does not continue the " << generation_.tickets
             << " tickets listed from it before; all its tickets are listed\n";
        p = pass(snap.current.get(), name, 0, sink);
    }
    generation_.file = std::move(snap.current);
    generation_.id = id;
    generation_.stamp = stamp;
    generation_.tickets = p.read.tickets;
    if (p.last)
        generation_.last = std::move(p.last);
    else if (p.read.tickets == 0)
        generation_.last.reset();
    return report(name, p.read);
}

bool TicketFeed::step(const Sink& sink)
{
    std::string error;
    auto snap = files_.snapshot(error);
    if (!snap) {
        if (error != lastError_)
            err_ << error << "\n";
        lastError_ = error;
        return false;
    }
    lastError_.clear();
    std::vector<const EarlierFile*> fresh;
    for (const auto& file : snap->earlier) {
        if (!earlierDone_.contains(file.name))
            fresh.push_back(&file);
    }
    bool generationMoved = false;
    bool complete = readEarlier(fresh, generationMoved, sink);
    complete = readCurrent(*snap, generationMoved, sink) && complete;
    started_ = true;
    return complete;
}

} // namespace kelm::tickets
