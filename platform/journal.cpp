#include "platform/journal.h"

#include <cerrno>
#include <string>
#include <sys/uio.h>
#include <syslog.h>
#include <vector>

#define SD_JOURNAL_SUPPRESS_LOCATION // the caller's file and line would always be this one
#include <systemd/sd-journal.h>

namespace kelm::platform {

namespace {

std::string field(std::string_view name, std::string_view value)
{
    std::string text;
    text.reserve(name.size() + 1 + value.size());
    text.append(name).append("=").append(value);
    return text;
}

} // namespace

void SystemJournal::send(JournalPriority priority, std::string_view message, std::span<const JournalField> fields)
{
    const int level = priority == JournalPriority::Error ? LOG_ERR : LOG_WARNING;
    std::vector<std::string> parts;
    parts.reserve(3 + fields.size());
    parts.push_back(field("MESSAGE", message));
    parts.push_back(field("PRIORITY", std::to_string(level)));
    parts.push_back(field("SYSLOG_IDENTIFIER", program_invocation_short_name));
    for (const JournalField& f : fields)
        parts.push_back(field(f.name, f.value));

    std::vector<iovec> vector;
    vector.reserve(parts.size());
    for (std::string& part : parts)
        vector.push_back(iovec{part.data(), part.size()});
    // Each part is passed whole, line ends and all; its result is of no use to a caller that must
    // go on either way.
    ::sd_journal_sendv(vector.data(), static_cast<int>(vector.size()));
}

Journal& systemJournal()
{
    static SystemJournal journal;
    return journal;
}

} // namespace kelm::platform
