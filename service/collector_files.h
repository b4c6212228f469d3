#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelm {

// Names of the collector file and of the files it becomes, all in one directory (ending in '/').
std::string collectorFileName(const std::string& directory, const std::string& base);
// base_yyyymmdd_hhmmss.xml, or base_yyyymmdd_hhmmss_N.xml for the N-th one of the same second.
std::string backupFileName(const std::string& directory, const std::string& base, const std::string& dateAndTime,
                           int duplicate);
// A collector file that could not be read is kept under this name, never overwritten.
std::string damagedFileName(const std::string& directory, const std::string& base, const std::string& dateAndTime,
                            int duplicate);

// The backups of base in directory and the collector files kept aside there, the last one written
// first: by modification time (a rename keeps it), then by the time in its name and its number.
// Only regular files: a symbolic link under such a name is not followed.
std::vector<std::string> earlierFilesNewestFirst(const std::string& directory, const std::string& base);

// The backup or kept-aside file of base that is a second name of the regular file at path, as a
// move into it leaves when cut short between link(2) and unlink(2).
std::optional<std::string> otherNameOf(const std::string& path, const std::string& directory, const std::string& base);

} // namespace kelm
