// Start of the collector: which file, what it already holds, and the last ticket written.
#include "platform/local_time.h"
#include "service/collector_files.h"
#include "service/kelm_metering.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kelm {

CKelmMetering::CKelmMetering(const MeteringSettings& settings, CKelmDebugLog& log, std::string programDirectory,
                             const platform::Clock& clock, platform::FileOps& fileOps, std::size_t maxFileBytes)
    : settings_(settings), log_(log), programDirectory_(std::move(programDirectory)), clock_(clock),
      files_(kFileMode, fileOps), maxFileBytes_(maxFileBytes)
{
}

// Whether the configured directory is missing now; says so in the trace.
bool CKelmMetering::collectorDirMissing()
{
    struct stat st {};
    if (settings_.collectorDir.empty() || ::stat(settings_.collectorDir.c_str(), &st) == 0)
        return false;
    log_.WriteLog(kLevelError, kCategoryDebug,
                  "CKelmMetering::Initialization : Metering collector directory does not exist,you "
                  "should create it! KELM output collector file to current directory! ");
    return true;
}

std::string CKelmMetering::chooseDirectory()
{
    if (settings_.collectorDir.empty() || collectorDirMissing())
        return programDirectory_;
    return std::string(settings_.collectorDir.view()) + "/";
}

// Chosen once: a directory that comes or goes while the service runs must neither split the
// tickets over two files nor let a save replace an older collector file elsewhere.
const std::string& CKelmMetering::directoryOfFiles()
{
    if (!directory_)
        directory_ = chooseDirectory();
    return *directory_;
}

std::string CKelmMetering::collectorPath()
{
    return collectorFileName(directoryOfFiles(), std::string(settings_.collectorFile.view()));
}

std::optional<std::string> CKelmMetering::timeStamp(const char* separator)
{
    const std::time_t now = clock_.now();
    const auto date = platform::formatLocalTime(now, "%Y%m%d");
    const auto time = platform::formatLocalTime(now, "%H%M%S");
    if (!date || !time)
        return std::nullopt;
    return *date + separator + *time;
}

void CKelmMetering::CreateXML()
{
    document_ = CollectorDocument::create(collectorPath());
    // No document rather than a broken one: the next update tries again.
    if (!document_)
        log_.WriteLog(kLevelError, kCategoryDebug, "CKelmMetering::Initialization : pXMLDoc.CreateInstance ERROR.");
}

void CKelmMetering::Initialization()
{
    directory_ = chooseDirectory();
    formerCollector_.reset();
    writtenThisRun_ = false;
    loadCollector();
    rememberLastTicketOnDisk();
}

// Moves an unusable collector file out of the way under a name of its own; false when it stays.
bool CKelmMetering::keepAside(const std::string& path, const std::string& what)
{
    const auto stamp = timeStamp("_");
    if (!stamp)
        return false;
    const std::string directory = directoryOfFiles();
    const std::string base(settings_.collectorFile.view());
    for (int duplicate = 0; duplicate < 1000; ++duplicate) {
        const std::string aside = damagedFileName(directory, base, *stamp, duplicate);
        const auto result = files_.moveNew(path, aside);
        if (result == platform::DurableFile::CreateResult::NameTaken)
            continue;
        if (result == platform::DurableFile::CreateResult::Failed)
            return false;
        log_.WriteLog(kLevelError, kCategoryDebug,
                      "CKelmMetering::Initialization : collector file is " + what + ", kept aside as " +
                          aside.substr(directory.size()) + ".");
        formerCollector_ = aside;
        return true;
    }
    return false;
}

// A crash inside a move's link-and-unlink fallback leaves the collector file under its backup's
// or kept-aside name as well; ending the move keeps its tickets in one file. False when the
// second name stays.
bool CKelmMetering::finishInterruptedMove(const std::string& path)
{
    const auto other = otherNameOf(path, directoryOfFiles(), std::string(settings_.collectorFile.view()));
    if (!other)
        return true;
    if (::unlink(path.c_str()) != 0)
        return false;
    log_.WriteLog(kLevelWarning, kCategoryDebug,
                  "CKelmMetering::Initialization : collector file was also " +
                      other->substr(directoryOfFiles().size()) + ", an interrupted move is finished.");
    formerCollector_ = *other;
    return true;
}

void CKelmMetering::loadCollector()
{
    const std::string path = collectorPath();
    document_.reset();
    if (!finishInterruptedMove(path)) {
        log_.WriteLog(kLevelError, kCategoryDebug,
                      "CKelmMetering::Initialization : collector file is also a backup and cannot be removed; "
                      "no ticket is written.");
        return;
    }
    auto loaded = CollectorDocument::load(path, maxFileBytes_);

    switch (loaded.status) {
    case store::XmlLoadStatus::Loaded:
        document_ = std::move(loaded.document);
        log_.WriteLog(kLevelDebug, kCategoryDebug, "CKelmMetering::OutputXML : get current xml data.");
        return;
    case store::XmlLoadStatus::NotWellFormed:
    case store::XmlLoadStatus::TooLarge: {
        // Its tickets may still matter to someone: it is never overwritten. A collector that never
        // rolls over can grow too large to be copied at every save; its last ticket is still found.
        const std::string what =
            loaded.status == store::XmlLoadStatus::TooLarge ? "too large to load" : "not a call accounting list";
        if (!keepAside(path, what)) {
            log_.WriteLog(kLevelError, kCategoryDebug,
                          "CKelmMetering::Initialization : collector file is " + what +
                              " and cannot be kept aside; it is left as it is and no ticket is written.");
            return;
        }
        break;
    }
    case store::XmlLoadStatus::Unreadable: {
        // A link is not followed: it may point at anything, or at tickets that a new file here
        // would write a second time.
        std::error_code error;
        log_.WriteLog(kLevelError, kCategoryDebug,
                      std::filesystem::is_symlink(path, error)
                          ? "CKelmMetering::Initialization : collector file is a symbolic link, which is not "
                            "followed; it is left as it is and no ticket is written."
                          : "CKelmMetering::Initialization : collector file cannot be read; it is left as it is "
                            "and no ticket is written.");
        return;
    }
    case store::XmlLoadStatus::Missing:
        break;
    }

    CreateXML();
    if (!document_)
        return;
    // Should this fail, the file is simply missing until the first save.
    if (document_->save(files_) != CollectorDocument::SaveResult::Saved)
        log_.WriteLog(kLevelError, kCategoryDebug, "CKelmMetering::FileBackup : save xml file unsuccessfully.");
    log_.WriteLog(kLevelDebug, kCategoryDebug, "CKelmMetering::OutputXML : no xml file exist.");
}

// Known by its texts only: the files do not hold the PBX's call IDs.
bool CKelmMetering::rememberLastTicketOf(const std::string& path)
{
    auto texts = CollectorDocument::lastTicketOf(path);
    if (!texts)
        return false;
    lastTicket = WrittenTicket{std::nullopt, std::move(*texts)};
    return true;
}

// After a restart the first batch must continue after the last ticket on disk, not repeat the
// calls that the PBX still lists: the newest ticket of the collector file, else of the file it
// became at start, else of the newest backup or kept-aside file that holds one, is the remembered
// entry. A file kept aside at an earlier start counts too: its tickets were written.
void CKelmMetering::rememberLastTicketOnDisk()
{
    if (document_) {
        if (auto texts = document_->lastTicket()) {
            lastTicket = WrittenTicket{std::nullopt, std::move(*texts)};
            return;
        }
    }
    if (formerCollector_ && rememberLastTicketOf(*formerCollector_))
        return;
    for (const auto& earlier : earlierFilesNewestFirst(directoryOfFiles(), std::string(settings_.collectorFile.view())))
        if (rememberLastTicketOf(earlier))
            return;
}

} // namespace kelm
