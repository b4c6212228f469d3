#pragma once

#include "platform/xml_document.h"
#include "shared/call_log_entries.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelm {

// The collector file in memory: its document and the number of tickets it holds, kept together so
// that the count always describes the document. The one place that knows how a ticket is laid
// out in the file.
class CollectorDocument {
public:
    struct LoadResult;

    // A new collector file: the declaration and the empty root. Nothing when the DOM fails.
    static std::optional<CollectorDocument> create();
    // An existing collector file. A well-formed document without a ticket list counts as
    // NotWellFormed: it is no collector file either.
    static LoadResult load(const std::string& path, std::size_t maxBytes);
    // The texts of the last ticket of a file, which is read as a stream when it is too large to
    // load whole.
    static std::optional<TicketTexts> lastTicketOf(const std::string& path, std::size_t maxBytes);

    std::uint32_t ticketCount() const { return tickets_; }
    std::optional<TicketTexts> lastTicket() const;

    // Appends one ticket per entry, the last entry first, so that the newest call comes last:
    // all of them, or none when a step fails.
    bool appendOldestFirst(std::span<const CallLogEntry> newestFirst);
    // Removes the tickets of the last append again, when they could not be saved.
    void takeBackLastAppend();

    // The whole file, declaration first, encoded in GBK.
    std::optional<std::string> serialize() const { return doc_.serialize(); }

private:
    CollectorDocument(platform::XmlDocument doc, platform::XmlElement list, std::uint32_t tickets);
    bool appendTicket(const CallLogEntry& entry);
    void removeLastAppend();

    platform::XmlDocument doc_;
    platform::XmlElement list_;
    std::uint32_t tickets_ = 0;
    std::vector<platform::XmlElement> lastAppend_;
};

struct CollectorDocument::LoadResult {
    platform::XmlLoadStatus status;
    std::optional<CollectorDocument> document; // only when Loaded
};

} // namespace kelm
