/*
 * Builds and parses the names of the collector file, its backups and its kept-aside files, and
 * finds them on disk. backupFileName and damagedFileName share numbered, which joins directory,
 * base, an optional infix, the stamp and a duplicate number; parseCollectorFileName reads such a
 * name back. Its results sort through operator<, so listEarlierFiles returns earlier files in the
 * order they were made, and otherNameOf then searches that list by device and inode.
 */
#include "store/collector_files.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <tuple>

namespace kelm::store {

namespace {

constexpr std::string_view kExtension = ".xml";
// A backup's rest starts with '_', so a rest starting with this infix can only belong to a
// kept-aside file.
constexpr std::string_view kKeptAside = ".damaged";

bool digitsOnly(std::string_view s)
{
    // An empty string is not digits, so a bare "_" suffix fails.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "_yyyymmdd_hhmmss" then "" or "_N" (1 to 6 digits), the name's rest once base and the extension
// are taken off.
std::optional<CollectorFileName> stampAndNumber(std::string_view rest, CollectorFileName::Kind kind)
{
    // Positions are fixed: '_' at 0, eight digits at 1 to 8, '_' at 9, six digits at 10 to 15;
    // "_12345678_123456_3" gives stamp "12345678_123456" and number 3.
    if (rest.size() < 16 || rest[0] != '_' || rest[9] != '_' || !digitsOnly(rest.substr(1, 8)) ||
        !digitsOnly(rest.substr(10, 6)))
        return std::nullopt;
    CollectorFileName name{kind, std::string(rest.substr(1, 15)), 0};
    const std::string_view number = rest.substr(16);
    if (number.empty())
        return name;
    // At most six digits after '_', so stoul never exceeds 999999; "_0" reads as number 0, ordered
    // like a name without a suffix.
    if (number[0] != '_' || number.size() > 7 || !digitsOnly(number.substr(1)))
        return std::nullopt;
    name.number = static_cast<unsigned>(std::stoul(std::string(number.substr(1))));
    return name;
}

std::string numbered(std::string_view directory, std::string_view base, std::string_view infix,
                     std::string_view dateAndTime, int duplicate)
{
    std::string name = std::string(directory) + std::string(base) + std::string(infix) + "_" + std::string(dateAndTime);
    // Duplicate 0 adds no suffix; base "calls", stamp S and duplicate 2 give directory +
    // "calls_S_2.xml".
    if (duplicate != 0)
        name += "_" + std::to_string(duplicate);
    return name + std::string(kExtension);
}

} // namespace

bool collectorDirectoryMissing(std::string_view configured)
{
    struct stat st {};
    // Any failing stat, such as one refused for permissions, counts as missing; an empty setting
    // is never missing.
    return !configured.empty() && ::stat(std::string(configured).c_str(), &st) != 0;
}

std::string collectorDirectory(std::string_view configured, const std::string& programDirectory,
                               bool* configuredMissing)
{
    const bool missing = collectorDirectoryMissing(configured);
    if (configuredMissing != nullptr)
        *configuredMissing = missing;
    // programDirectory is returned as given, while a configured directory gets its '/' added here.
    if (configured.empty() || missing)
        return programDirectory;
    return std::string(configured) + "/";
}

std::string collectorFileName(std::string_view directory, std::string_view base)
{
    return std::string(directory) + std::string(base) + std::string(kExtension);
}

std::string backupFileName(std::string_view directory, std::string_view base, std::string_view dateAndTime,
                           int duplicate)
{
    return numbered(directory, base, "", dateAndTime, duplicate);
}

std::string damagedFileName(std::string_view directory, std::string_view base, std::string_view dateAndTime,
                            int duplicate)
{
    return numbered(directory, base, kKeptAside, dateAndTime, duplicate);
}

bool operator<(const CollectorFileName& a, const CollectorFileName& b)
{
    const bool aCurrent = a.kind == CollectorFileName::Kind::Current;
    const bool bCurrent = b.kind == CollectorFileName::Kind::Current;
    // false sorts before true, so the current file comes last; fixed-width digit stamps compare as
    // strings in time order, and Backup precedes KeptAside in the enum.
    return std::tie(aCurrent, a.stamp, a.kind, a.number) < std::tie(bCurrent, b.stamp, b.kind, b.number);
}

std::optional<CollectorFileName> parseCollectorFileName(std::string_view name, std::string_view base)
{
    // The size check keeps base and the extension from overlapping: base "a.xml" with name "a.xml"
    // is refused.
    if (base.empty() || name.size() < base.size() + kExtension.size() || !name.starts_with(base) ||
        !name.ends_with(kExtension))
        return std::nullopt;
    std::string_view rest = name.substr(base.size(), name.size() - base.size() - kExtension.size());
    // The default value is Kind::Current with an empty stamp.
    if (rest.empty())
        return CollectorFileName{};
    if (rest.starts_with(kKeptAside))
        return stampAndNumber(rest.substr(kKeptAside.size()), CollectorFileName::Kind::KeptAside);
    return stampAndNumber(rest, CollectorFileName::Kind::Backup);
}

std::optional<std::vector<EarlierFile>> listEarlierFiles(const std::string& directory, std::string_view base)
{
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr)
        return std::nullopt;
    std::vector<EarlierFile> found;
    // readdir returns null both at the end and on an error; only errno, cleared before each call,
    // tells them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        auto order = parseCollectorFileName(entry->d_name, base);
        if (order && order->kind != CollectorFileName::Kind::Current && entry->d_type != DT_DIR)
            found.push_back({entry->d_name, std::move(*order)});
        errno = 0;
    }
    // closedir may change errno, so readdir's error is kept and restored for the caller.
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        errno = readError;
        return std::nullopt;
    }
    std::sort(found.begin(), found.end(), [](const EarlierFile& a, const EarlierFile& b) { return a.order < b.order; });
    return found;
}

std::optional<std::string> otherNameOf(dev_t device, ino_t inode, const std::string& directory,
                                       const std::vector<EarlierFile>& earlier)
{
    for (const auto& file : earlier) {
        struct stat st {};
        // lstat compares a symbolic link itself, not its target; the first match in list order
        // wins.
        if (::lstat((directory + file.name).c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
            return file.name;
    }
    return std::nullopt;
}

} // namespace kelm::store
