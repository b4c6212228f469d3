#pragma once

// What a file name in the collector's directory says about the tickets in it. The service names
// them: base.xml (the collector file), base_yyyymmdd_hhmmss.xml and base_yyyymmdd_hhmmss_N.xml
// (its backups, N for the N-th one of the same second), base.damaged_yyyymmdd_hhmmss[_N].xml (a
// collector file that could not be continued at a start, kept aside with its tickets).

#include <optional>
#include <string>
#include <string_view>

namespace kelm::tickets {

struct CollectorFileName {
    enum class Kind { Backup, KeptAside, Current };
    Kind kind = Kind::Current;
    std::string stamp; // "yyyymmdd_hhmmss" of a backup or a kept-aside file
    unsigned number = 0;

    // The order in which the names were given: by the time in the name, then its number; a backup
    // before a file kept aside in the same second; the collector file last.
    friend bool operator<(const CollectorFileName& a, const CollectorFileName& b);
};

// Nothing for a name that is none of base's files.
std::optional<CollectorFileName> parseCollectorFileName(std::string_view name, std::string_view base);

std::string collectorFileName(std::string_view base);

} // namespace kelm::tickets
