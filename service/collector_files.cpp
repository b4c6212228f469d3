/*
 * Derives the names of the collector file, its backups and kept-aside files, and scans a directory
 * for them. backupNumber parses the "_stamp[_N].xml" suffix after a base. earlierFilesNewestFirst
 * gathers the regular files that match either naming and sorts them newest first. otherNameOf
 * looks among the same names for a hard link to a given file.
 */
#include "service/collector_files.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <tuple>

namespace kelm {

namespace {

bool allDigits(const std::string& s, std::size_t from, std::size_t count)
{
    // The range is checked before any iterator arithmetic: from 10 with count 6 in a 12-character
    // string returns false.
    if (from + count > s.size())
        return false;
    return std::all_of(s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(from + count),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The part of a backup's name after base: "_yyyymmdd_hhmmss" then "" or "_N", then ".xml".
// Returns the number N (0 without one), or -1 when the name is not a backup's.
long backupNumber(const std::string& name, const std::string& base)
{
    // 20 is the shortest possible suffix: '_' plus 8 digits plus '_' plus 6 digits plus ".xml"
    // (1+8+1+6+4).
    if (name.size() < base.size() + 20 || name.compare(0, base.size(), base) != 0)
        return -1;
    std::size_t i = base.size();
    if (name[i] != '_' || !allDigits(name, i + 1, 8) || name[i + 9] != '_' || !allDigits(name, i + 10, 6))
        return -1;
    i += 16;
    long number = 0;
    if (name[i] == '_') {
        // The digits run from after '_' to before the last four characters. For a tail of
        // "_12.xml" that is 2. The cap of 6 keeps stol well inside long.
        const std::size_t digits = name.size() - 4 - (i + 1);
        if (digits == 0 || digits > 6 || !allDigits(name, i + 1, digits))
            return -1;
        number = std::stol(name.substr(i + 1, digits));
        i += 1 + digits;
    }
    // Whatever remains must be exactly ".xml". The optional number may appear only once, directly
    // before it.
    return name.compare(i, std::string::npos, ".xml") == 0 ? number : -1;
}

std::string numbered(const std::string& stem, int duplicate)
{
    return duplicate == 0 ? stem + ".xml" : stem + "_" + std::to_string(duplicate) + ".xml";
}

} // namespace

std::string collectorFileName(const std::string& directory, const std::string& base)
{
    return directory + base + ".xml";
}

std::string backupFileName(const std::string& directory, const std::string& base, const std::string& dateAndTime,
                           int duplicate)
{
    return numbered(directory + base + "_" + dateAndTime, duplicate);
}

std::string damagedFileName(const std::string& directory, const std::string& base, const std::string& dateAndTime,
                            int duplicate)
{
    return numbered(directory + base + ".damaged_" + dateAndTime, duplicate);
}

std::vector<std::string> earlierFilesNewestFirst(const std::string& directory, const std::string& base)
{
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr)
        return {};
    // Kept-aside files are parsed as backups of base + ".damaged".
    const std::string damaged = base + ".damaged";
    std::vector<std::pair<std::tuple<long long, std::string, long>, std::string>> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        long number = backupNumber(name, base);
        std::size_t stampAt = base.size();
        // A name is tried first as a backup and then as a kept-aside file. stampAt records where
        // its 16-character "_yyyymmdd_hhmmss" stamp begins.
        if (number < 0) {
            number = backupNumber(name, damaged);
            stampAt = damaged.size();
        }
        if (number < 0)
            continue;
        struct stat st {};
        // lstat rejects symbolic links and anything else that is not a regular file.
        if (::lstat((directory + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // The modification time in nanoseconds: 2 s and 5 ns give 2000000005.
        const long long mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        found.emplace_back(std::make_tuple(mtime, name.substr(stampAt, 16), number), directory + name);
    }
    ::closedir(dir);
    // Sorts by the tuple in descending order: time first, then the stamp text, then the number.
    // std::sort is not stable, so entries with fully equal keys come in unspecified order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> paths;
    for (auto& file : found)
        paths.push_back(std::move(file.second));
    return paths;
}

std::optional<std::string> otherNameOf(const std::string& path, const std::string& directory, const std::string& base)
{
    struct stat st {};
    // A file with fewer than two links has no second name, so the scan is skipped.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2)
        return std::nullopt;
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr)
        return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // A kept-aside name is a backup's with ".damaged" after base.
        if (backupNumber(name, base) < 0 && backupNumber(name, base + ".damaged") < 0)
            continue;
        struct stat other {};
        // The same device and inode mean the same file. The first such name found is taken.
        if (::lstat((directory + name).c_str(), &other) == 0 && other.st_dev == st.st_dev &&
            other.st_ino == st.st_ino) {
            found = directory + name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace kelm
