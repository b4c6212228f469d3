#pragma once

// The collector's files, as the service names them and every reader finds them, all in one
// directory: base.xml (the collector file), base_yyyymmdd_hhmmss.xml and base_yyyymmdd_hhmmss_N.xml
// (its backups, N for the N-th one of the same second), base.damaged_yyyymmdd_hhmmss[_N].xml (a
// collector file that could not be continued at a start, kept aside with its tickets). Directories
// end in '/'; a name given without one is the file's name alone.

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kelm::store {

// The directory that holds the collector files: the configured one (METERING_COLLECTOR_DIR) when
// it is set and exists, else the program directory. configuredMissing, when given, tells whether
// a configured directory is missing.
std::string collectorDirectory(std::string_view configured, const std::string& programDirectory,
                               bool* configuredMissing = nullptr);
// A directory is configured, and there is nothing under its name.
bool collectorDirectoryMissing(std::string_view configured);

std::string collectorFileName(std::string_view directory, std::string_view base);
// The backup of dateAndTime ("yyyymmdd_hhmmss"); duplicate > 0 for the N-th one of that second.
std::string backupFileName(std::string_view directory, std::string_view base, std::string_view dateAndTime,
                           int duplicate);
// A collector file that could not be continued is kept under this name, never overwritten.
std::string damagedFileName(std::string_view directory, std::string_view base, std::string_view dateAndTime,
                            int duplicate);

// What a file's name says about the tickets in it.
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

// A backup or a kept-aside file: a file the collector file has become.
struct EarlierFile {
    std::string name; // without the directory
    CollectorFileName order;
};

// The earlier files of base in directory, by the order of their names (directories left out).
// Nothing, with errno set, when the directory cannot be read.
std::optional<std::vector<EarlierFile>> listEarlierFiles(const std::string& directory, std::string_view base);

// The one among earlier (of directory) that is another name of the file (device, inode), as a move
// into it leaves when cut short between link(2) and unlink(2).
std::optional<std::string> otherNameOf(dev_t device, ino_t inode, const std::string& directory,
                                       const std::vector<EarlierFile>& earlier);

} // namespace kelm::store
