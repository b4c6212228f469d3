#pragma once

#include "platform/clock.h"
#include "platform/durable_file.h"
#include "service/collector_document.h"
#include "shared/call_log_entries.h"
#include "shared/configuration/settings.h"
#include "shared/kelm_debug_log.h"
#include "store/xml_document.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kelm {

// The newest call written to the collector files. Its ID is unknown when it was read back from the
// files at start: it is then recognised by its texts.
struct WrittenTicket {
    std::optional<CallId> id;
    TicketTexts texts; // as the collector file stores them
};

// The call-accounting collector of tallysvc: turns the calls of each fetched call log into tickets
// in the collector file, saves it, rolls it over into a backup at the ticket limit, and remembers
// the last ticket written. It reads the metering settings it is given at each operation, so a load
// into them before Initialization takes effect.
class CKelmMetering {
public:
    // Call records are for root and its group (a billing account's, by the directory's
    // set-group-ID bit), whatever umask the service was started with.
    static constexpr mode_t kFileMode = 0640;

    enum class SaveResult {
        NotSaved, // the collector file keeps its old content
        Saved,    // the tickets are on disk, but the due roll-over did not complete
        Complete, // saved, and rolled over where due
    };

    // maxFileBytes: a collector file beyond it is not continued, since every save copies the
    // whole file; it is kept aside and a new one begun.
    CKelmMetering(const MeteringSettings& settings, CKelmDebugLog& log, std::string programDirectory,
                  const platform::Clock& clock = platform::systemClock(),
                  platform::FileOps& fileOps = platform::DurableFile::systemFileOps(),
                  std::size_t maxFileBytes = store::XmlDocument::kMaxFileBytes);
    CKelmMetering(const CKelmMetering&) = delete;
    CKelmMetering& operator=(const CKelmMetering&) = delete;

    // Opens the collector file, or creates it, and finds the last ticket already written.
    void Initialization();
    // One ticket per call of a fetched call log (newest first, as the session client hands it on)
    // that is newer than the last ticket written, oldest first; then the save.
    void OutputXML(const std::vector<CallLogEntry>& callLog);
    // Saves the collector file and, at the ticket limit, turns it into a backup and begins anew.
    SaveResult FileBackup();
    // A new, empty document for the collector file, saved by the next FileBackup.
    void CreateXML();
    void ReleaseXML() { document_.reset(); }
    std::uint32_t ticketCount() const { return document_ ? document_->ticketCount() : 0; }

    // In memory only: empty at every start of the service until the files or a batch fill it, and
    // kept across a roll-over, so that the next batch continues after the calls already written.
    std::optional<WrittenTicket> lastTicket;

private:
    bool collectorDirMissing();
    std::string chooseDirectory();
    const std::string& directoryOfFiles();
    std::string collectorPath();
    void loadCollector();
    bool finishInterruptedMove(const std::string& path);
    void rememberLastTicketOnDisk();
    bool rememberLastTicketOf(const std::string& path);
    bool keepAside(const std::string& path, const std::string& what);
    SaveResult rollOver(const std::string& path);
    std::optional<std::string> timeStamp(const char* separator);
    std::size_t newEntries(const std::vector<CallLogEntry>& entries);

    const MeteringSettings& settings_;
    CKelmDebugLog& log_;
    std::string programDirectory_;
    const platform::Clock& clock_;
    platform::DurableFile files_;
    std::size_t maxFileBytes_;
    std::optional<CollectorDocument> document_;
    std::optional<std::string> directory_;       // chosen at start, ending in '/'
    std::optional<std::string> formerCollector_; // what the collector file became at start
    bool writtenThisRun_ = false;
};

} // namespace kelm
