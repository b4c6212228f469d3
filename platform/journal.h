#pragma once

#include <span>
#include <string_view>

namespace kelm::platform {

// How urgent an entry is; `journalctl -p warning` shows both.
enum class JournalPriority { Error, Warning };

// A field of an entry of the program's own, beside its message and priority. The name is upper-case
// letters, digits and '_', not beginning with '_'.
struct JournalField {
    std::string_view name;
    std::string_view value;
};

// The system journal, where an administrator looks first (`journalctl -u UNIT`). An entry's parts
// travel as bytes, each a field of its own: no text is ever read as a format.
class Journal {
public:
    virtual ~Journal() = default;
    // message: UTF-8. An entry that cannot be delivered (no journal on this machine) is dropped;
    // the caller never learns of it.
    virtual void send(JournalPriority priority, std::string_view message, std::span<const JournalField> fields) = 0;
};

// journald through its native socket (sd_journal_sendv), the program's name as SYSLOG_IDENTIFIER.
class SystemJournal final : public Journal {
public:
    void send(JournalPriority priority, std::string_view message, std::span<const JournalField> fields) override;
};

// The process-wide system journal.
Journal& systemJournal();

} // namespace kelm::platform
