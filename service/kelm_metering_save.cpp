// Saving the collector file, and its roll-over into a time-stamped backup at the ticket limit.
#include "service/collector_files.h"
#include "service/kelm_metering.h"

namespace kelm {

CKelmMetering::SaveResult CKelmMetering::FileBackup()
{
    collectorDirMissing(); // said at every save, while the file stays where it was at start
    const std::string path = collectorPath();
    const auto saved = document_ ? document_->save(files_) : CollectorDocument::SaveResult::NotSaved;
    if (saved != CollectorDocument::SaveResult::Saved) {
        log_.WriteLog(kLevelError, kCategoryDebug, "CKelmMetering::FileBackup : save xml file unsuccessfully.");
        if (saved == CollectorDocument::SaveResult::Changed) {
            // Its bytes are no longer those the tickets were counted in: it is read again, and
            // kept aside if it is no collector file now, before anything is added to it.
            log_.WriteLog(kLevelWarning, kCategoryDebug,
                          "CKelmMetering::FileBackup : collector file was changed by someone else; it is read "
                          "again with the next update.");
            document_.reset();
        }
        return SaveResult::NotSaved;
    }
    const auto limit = static_cast<std::uint32_t>(settings_.maxTicket);
    if (ticketCount() < limit)
        return SaveResult::Complete;
    return rollOver(path);
}

// The saved collector file itself becomes the backup (renamed, never copied), so its tickets
// stand under exactly one name at every instant: a crash between the steps neither loses them
// nor leaves them in two files.
CKelmMetering::SaveResult CKelmMetering::rollOver(const std::string& path)
{
    const auto stamp = timeStamp("_");
    if (!stamp) {
        log_.WriteLog(kLevelError, kCategoryDebug, "CKelmMetering::FileBackup: localtime_s error.");
        return SaveResult::Saved;
    }
    const std::string directory = directoryOfFiles();
    const std::string base(settings_.collectorFile.view());
    auto result = platform::DurableFile::CreateResult::NameTaken;
    // Two roll-overs within one second get _1, _2, ...: a backup is never replaced.
    for (int duplicate = 0; duplicate < 1000 && result == platform::DurableFile::CreateResult::NameTaken; ++duplicate)
        result = files_.moveNew(path, backupFileName(directory, base, *stamp, duplicate));
    if (result != platform::DurableFile::CreateResult::Created) {
        log_.WriteLog(kLevelError, kCategoryDebug, "CKelmMetering::FileBackup : save backup xml file unsuccessfully.");
        return SaveResult::Saved;
    }

    CreateXML();
    // Should this fail, the collector file is simply missing until the next save: a restart then
    // begins a new one and continues after the last ticket of the backup.
    if (!document_ || document_->save(files_) != CollectorDocument::SaveResult::Saved) {
        log_.WriteLog(kLevelError, kCategoryDebug,
                      "CKelmMetering::FileBackup : update current xml file unsuccessfully.");
        return SaveResult::Saved;
    }
    log_.WriteLog(kLevelDebug, kCategoryDebug, "CKelmMetering::FileBackup : backup xml file.");
    return SaveResult::Complete;
}

} // namespace kelm
