// Tickets from a fetched call log: only the calls newer than the last one written, oldest first.
#include "service/kelm_metering.h"

namespace kelm {

// How many entries, from position 0, are newer than the remembered one. The PBX answers with its
// latest calls, so everything from the remembered entry on was written before: writing it again
// would bill those calls twice.
std::size_t CKelmMetering::newEntries(const std::vector<CallLogEntry>& entries)
{
    if (!lastTicket)
        return entries.size();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const CallLogEntry& e = entries[k];
        const bool same = lastTicket->id && e.id ? *e.id == *lastTicket->id : e.texts == lastTicket->texts;
        if (same) {
            if (e.id && !lastTicket->id)
                lastTicket = WrittenTicket{e.id, e.texts}; // from now on known by its ID
            return k;
        }
    }
    if (entries.size() >= static_cast<std::size_t>(kCallLogItems))
        log_.WriteLog(kLevelWarning, kCategoryDebug,
                      "CKelmMetering::OutputXML : the last call written is not in the call log, calls may "
                      "have been missed.");
    return entries.size();
}

void CKelmMetering::OutputXML(const std::vector<CallLogEntry>& callLog)
{
    // A collector file that could not be read at start is tried again: its tickets stay unwritten
    // (the PBX lists the calls again) rather than be written elsewhere. The calls it already
    // holds must not be written again, unless this run wrote newer ones since.
    if (!document_) {
        loadCollector();
        if (document_ && !writtenThisRun_)
            rememberLastTicketOnDisk();
    }
    if (!document_) {
        log_.WriteLog(kLevelError, kCategoryDebug,
                      "CKelmMetering::OutputXML : no collector file, the calls wait for the next update.");
        log_.WriteLog(kLevelDebug, kCategoryDebug, "CKelmMetering::OutputXML: output to XML.");
        return;
    }

    const std::size_t n = newEntries(callLog);
    if (n > 0) {
        const bool built = document_->appendOldestFirst(std::span(callLog).first(n));
        if (!built)
            log_.WriteLog(kLevelError, kCategoryDebug,
                          "CKelmMetering::OutputXML : a ticket cannot be built, the calls wait for the next update.");
        if (built && FileBackup() != SaveResult::NotSaved) {
            lastTicket = WrittenTicket{callLog.front().id, callLog.front().texts};
            writtenThisRun_ = true;
        } else if (built && document_) {
            // The memory follows the disk: the batch is taken back and comes again with the next
            // fetch, since the PBX still lists these calls.
            document_->takeBackLastAppend();
        }
    }
    log_.WriteLog(kLevelDebug, kCategoryDebug, "CKelmMetering::OutputXML: output to XML.");
}

} // namespace kelm
