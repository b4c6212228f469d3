#include "shared/kelm_debug_log.h"

#include "platform/exclusive_file.h"
#include "platform/local_time.h"
#include "platform/utf8.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kelm {

namespace {

const char* categoryTag(int category)
{
    switch (category) {
    case kCategoryDebug:
        return "DEBUG";
    case kCategoryZeb:
        return "ZEB";
    case kCategoryCalllog:
        return "CALLLOG";
    case kCategoryNetwork:
        return "NETWORK";
    default:
        return nullptr;
    }
}

constexpr platform::ExclusiveFile::Mode kReadWrite = platform::ExclusiveFile::Mode::ReadWriteCreate;
// The trace holds call details and, at high levels, the PBX's users: root and its group only.
constexpr mode_t kTraceFileMode = 0640;
// A path in a message: enough to tell which file, never a screenful.
constexpr std::size_t kShownPathCharacters = 200;

// Messages carry texts from the PBX and from files: a line end or a terminal control among them
// must not forge lines of its own or act on the terminal of whoever reads the log.
std::string visibleText(std::string_view message)
{
    std::string text(message);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            c = '?';
    }
    return text;
}

// The journal reads UTF-8; a message is Latin-1 bytes, as every text of the system. DEL and the C1
// controls, which journalctl would show as a blob, become '?' as the C0 ones did.
std::string journalText(std::string_view visible)
{
    std::string text;
    text.reserve(visible.size());
    for (const char c : visible) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 0x7F && code < 0xA0)
            text.push_back('?');
        else
            text.append(platform::utf8FromCodePoint(code));
    }
    return text;
}

} // namespace

CKelmDebugLog::CKelmDebugLog(std::string programDirectory, const platform::Clock& clock, platform::Journal& journal)
    : programDirectory_(std::move(programDirectory)), clock_(clock), journal_(journal)
{
}

std::string CKelmDebugLog::logPath() const
{
    return programDirectory_ + settings.fileName.c_str();
}

std::string CKelmDebugLog::backupPath() const
{
    return logPath() + ".1";
}

std::optional<platform::ExclusiveFile> CKelmDebugLog::openFile()
{
    const std::string path = logPath();
    auto file = platform::ExclusiveFile::open(path, kReadWrite, kTraceFileMode);
    std::error_code error;
    if (file || !std::filesystem::is_symlink(path, error)) {
        linkReported_ = false;
        return file;
    }
    // The link is not followed, so the trace itself cannot say it: standard error, which the
    // service manager keeps in its journal, once until the link is gone.
    if (!linkReported_)
        std::fprintf(stderr, "%s is a symbolic link, which is not followed: nothing is traced while it is there.\n",
                     platform::printableText(path, kShownPathCharacters).c_str());
    linkReported_ = true;
    return file;
}

void CKelmDebugLog::WriteLog(std::uint8_t level, int category, std::string_view message)
{
    const char* tag = categoryTag(category);
    if (tag == nullptr)
        return;
    const std::string text = visibleText(message);
    if (level == kLevelError || level == kLevelWarning) {
        const platform::JournalField fields[] = {{"KELM_CATEGORY", tag}};
        journal_.send(level == kLevelError ? platform::JournalPriority::Error : platform::JournalPriority::Warning,
                      journalText(text), fields);
    }
    const std::string stamp = platform::traceTimeStamp(clock_.now());

    // The file is opened, and so created, before the threshold is looked at.
    auto file = openFile();
    if (!file)
        return;
    const std::uint8_t thresholds[] = {settings.globalLogLevel, settings.zebLogLevel, settings.calllogLevel,
                                       settings.networkLogLevel};
    if (level > thresholds[category])
        return;

    std::string line;
    line.reserve(stamp.size() + text.size() + 20);
    line.append(stamp).append(" ").append(tag).append("[").append(std::to_string(level)).append("] ");
    line.append(text).append("\r\n");
    if (file->append(line))
        sizeCounter_ += static_cast<std::uint32_t>(line.size());
}

void CKelmDebugLog::OpenLog()
{
    auto file = openFile();
    const auto size = file ? file->size() : std::nullopt;
    sizeCounter_ = size ? static_cast<std::uint32_t>(*size) : 0;
}

void CKelmDebugLog::FileBackup()
{
    if (sizeCounter_ < static_cast<std::uint32_t>(settings.maxSize))
        return;

    const std::string backup = backupPath();
    // Only a regular file is an old backup: opening a FIFO of that name would block every tick.
    struct stat existing {};
    if (::lstat(backup.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        // The message names the default file whatever the configured name is.
        WriteLog(kLevelDebug, kCategoryDebug, "CKelmDebugLog::FileBackup : delete old LOG.txt.1 file.");
        ::unlink(backup.c_str());
    }
    if (std::rename(logPath().c_str(), backup.c_str()) != 0) {
        // Keep writing to the current file and its counter; the next check tries again. Say so
        // once per run of failures rather than on every tick.
        if (!rotationFailing_)
            WriteLog(kLevelError, kCategoryDebug, "CKelmDebugLog::FileBackup : rename log file unsuccessfully.");
        rotationFailing_ = true;
        return;
    }
    rotationFailing_ = false;
    sizeCounter_ = 0;
    WriteLog(kLevelDebug, kCategoryDebug, "CKelmDebugLog::FileBackup : get log file.");
}

} // namespace kelm
