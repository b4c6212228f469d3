#pragma once

#include "platform/durable_file.h"
#include "shared/call_log_entries.h"
#include "store/xml_document.h"
#include "store/xml_list_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelm {

// The collector file and the number of tickets it holds, kept together so that the count always
// describes the file. The tickets already saved are never held in memory: they stay in the file,
// which is kept open and copied by the kernel at each save, and only the tickets of the batch in
// hand are built, with libxml2, and written. The one place that knows how a ticket is laid out in
// the file.
class CollectorDocument {
public:
    struct LoadResult;
    enum class SaveResult {
        Saved,
        NotSaved, // the file keeps its old content
        Changed,  // the file was changed by someone else since it was read or saved: read it again
    };

    // A new collector file at path, the declaration and the empty root, written by the first save.
    // Nothing when the DOM fails.
    static std::optional<CollectorDocument> create(const std::string& path);
    // An existing collector file, read as a stream in constant memory. A well-formed document whose
    // root is not the ticket list counts as NotWellFormed: it is no collector file either. A file
    // beyond maxBytes is TooLarge: every save copies the whole file, so it is not continued.
    static LoadResult load(const std::string& path, std::uint64_t maxBytes);
    // The texts of the last ticket of a file of any size, read as a stream.
    static std::optional<TicketTexts> lastTicketOf(const std::string& path);

    std::uint32_t ticketCount() const { return tickets_; }
    // The last ticket of the file as it was read.
    const std::optional<TicketTexts>& lastTicket() const { return lastTicket_; }

    // Appends one ticket per entry, the last entry first, so that the newest call comes last:
    // all of them, or none when a step fails. They reach the file with the next save.
    bool appendOldestFirst(std::span<const CallLogEntry> newestFirst);
    // Removes the tickets of the last append again, when they could not be saved.
    void takeBackLastAppend();

    // Replaces the file durably with what it held and the tickets appended since the last save.
    SaveResult save(const platform::DurableFile& files);

private:
    CollectorDocument(std::string path, std::optional<store::XmlListFile> file, std::uint32_t tickets,
                      std::optional<TicketTexts> lastTicket);
    bool ensureBatch();
    bool appendTicket(const CallLogEntry& entry);
    void removeLastAppend();

    std::string path_;
    std::optional<store::XmlListFile> file_; // none until a new file is first saved
    // A new file's whole document; for a file on disk, the tickets not saved yet under a root of
    // their own.
    std::optional<store::XmlDocument> batch_;
    store::XmlElement batchList_;
    std::uint32_t tickets_ = 0;
    std::optional<TicketTexts> lastTicket_;
    std::vector<store::XmlElement> lastAppend_;
};

struct CollectorDocument::LoadResult {
    store::XmlLoadStatus status;
    std::optional<CollectorDocument> document; // only when Loaded
};

} // namespace kelm
