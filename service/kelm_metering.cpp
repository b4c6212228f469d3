// Start of the collector: which file, what it already holds, and the last ticket written.
#include "platform/local_time.h"
#include "platform/xml_last_element.h"
#include "service/collector_files.h"
#include "shared/kelm_metering.h"

#include <sys/stat.h>
#include <unistd.h>

namespace kelm {

namespace {

constexpr const char* kLastTicketXPath = "(//CallAccounting)[last()]";

} // namespace

// Whether the configured directory is missing now; says so in the trace.
bool CKelmMetering::collectorDirMissing()
{
    struct stat st{};
    if (collectorDir.empty() || ::stat(collectorDir.c_str(), &st) == 0)
        return false;
    log_.WriteLog(kLevelError, kCategoryDebug,
                  "CKelmMetering::Initialization : Metering collector directory does not exist,you "
                  "should create it! KELM output collector file to current directory! ");
    return true;
}

std::string CKelmMetering::chooseDirectory()
{
    if (collectorDir.empty() || collectorDirMissing())
        return programDirectory_;
    return std::string(collectorDir.view()) + "/";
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
    return collectorFileName(directoryOfFiles(), std::string(collectorFile.view()));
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
    document.emplace();
    platform::XmlElement root = document->createElement("CallAccountingList");
    if (*document && document->setAttribute(root, "subscriber", "all") && document->appendToDocument(root))
        return;
    // No document rather than a broken one: the next update tries again.
    log_.WriteLog(kLevelError, kCategoryDebug, "CKelmMetering::Initialization : pXMLDoc.CreateInstance ERROR.");
    document.reset();
}

void CKelmMetering::ReleaseXML()
{
    document.reset();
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
    const std::string base(collectorFile.view());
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
    const auto other = otherNameOf(path, directoryOfFiles(), std::string(collectorFile.view()));
    if (!other)
        return true;
    if (::unlink(path.c_str()) != 0)
        return false;
    log_.WriteLog(kLevelWarning, kCategoryDebug,
                  "CKelmMetering::Initialization : collector file was also " + other->substr(directoryOfFiles().size()) +
                      ", an interrupted move is finished.");
    formerCollector_ = *other;
    return true;
}

void CKelmMetering::loadCollector()
{
    const std::string path = collectorPath();
    ticketCount = 0;
    if (!finishInterruptedMove(path)) {
        document.reset();
        log_.WriteLog(kLevelError, kCategoryDebug,
                      "CKelmMetering::Initialization : collector file is also a backup and cannot be removed; "
                      "no ticket is written.");
        return;
    }
    auto loaded = platform::XmlDocument::load(path, maxFileBytes_);

    switch (loaded.status) {
    case platform::XmlLoadStatus::Loaded:
        if (loaded.document->selectFirst("//CallAccountingList")) {
            document = std::move(loaded.document);
            ticketCount = static_cast<std::uint32_t>(document->countElements("CallAccounting"));
            log_.WriteLog(kLevelDebug, kCategoryDebug, "CKelmMetering::OutputXML : get current xml data.");
            return;
        }
        [[fallthrough]];
    case platform::XmlLoadStatus::NotWellFormed:
    case platform::XmlLoadStatus::TooLarge: {
        // Its tickets may still matter to someone: it is never overwritten. A collector that never
        // rolls over can grow too large to load; its last ticket is still found.
        const std::string what = loaded.status == platform::XmlLoadStatus::TooLarge ? "too large to load"
                                                                                    : "not a call accounting list";
        if (!keepAside(path, what)) {
            document.reset();
            log_.WriteLog(kLevelError, kCategoryDebug,
                          "CKelmMetering::Initialization : collector file is " + what +
                              " and cannot be kept aside; it is left as it is and no ticket is written.");
            return;
        }
        break;
    }
    case platform::XmlLoadStatus::Unreadable:
        document.reset();
        log_.WriteLog(kLevelError, kCategoryDebug,
                      "CKelmMetering::Initialization : collector file cannot be read; it is left as it is "
                      "and no ticket is written.");
        return;
    case platform::XmlLoadStatus::Missing:
        break;
    }

    CreateXML();
    if (!document)
        return;
    // Should this fail, the file is simply missing until the first save.
    const auto bytes = document->serialize();
    if (!bytes || !files_.replace(path, *bytes))
        log_.WriteLog(kLevelError, kCategoryDebug, "CKelmMetering::FileBackup : save xml file unsuccessfully.");
    log_.WriteLog(kLevelDebug, kCategoryDebug, "CKelmMetering::OutputXML : no xml file exist.");
}

void CKelmMetering::rememberFromDisk(TicketTexts texts)
{
    lastTexts = std::move(texts);
    hasLastTicket = 1;
    lastIdKnown = false;
}

bool CKelmMetering::rememberLastTicketIn(const platform::XmlDocument& doc)
{
    const platform::XmlElement last = doc.selectFirst(kLastTicketXPath);
    if (!last)
        return false;
    auto text = [&](const char* name) { return doc.childText(last, name).value_or(""); };
    rememberFromDisk({text("DirNumber"), text("initialDest"), text("CorrNumber"), text("DateOfBegin"),
                      text("DateOfEnd")});
    return true;
}

// A file too large to load whole is read as a stream for its last ticket.
bool CKelmMetering::rememberLastTicketOf(const std::string& path)
{
    auto loaded = platform::XmlDocument::load(path, maxFileBytes_);
    if (loaded.document)
        return rememberLastTicketIn(*loaded.document);
    if (loaded.status != platform::XmlLoadStatus::TooLarge)
        return false;
    const auto texts = platform::lastElementTexts(
        path, "CallAccounting", {"DirNumber", "initialDest", "CorrNumber", "DateOfBegin", "DateOfEnd"});
    if (!texts)
        return false;
    rememberFromDisk({(*texts)[0], (*texts)[1], (*texts)[2], (*texts)[3], (*texts)[4]});
    return true;
}

// After a restart the first batch must continue after the last ticket on disk, not repeat the
// calls that the PBX still lists: the newest ticket of the collector file, else of the file it
// became at start, else of its newest backup, is the remembered entry, known by its texts.
void CKelmMetering::rememberLastTicketOnDisk()
{
    if (document && rememberLastTicketIn(*document))
        return;
    if (formerCollector_ && rememberLastTicketOf(*formerCollector_))
        return;
    if (const auto backup = newestBackup(directoryOfFiles(), std::string(collectorFile.view())))
        rememberLastTicketOf(*backup);
}

} // namespace kelm
