/*
 * Walks an absolute path from / one component at a time, opening each with O_PATH and O_NOFOLLOW
 * relative to the one before, and checks the owner and write bits of every component with fstat;
 * the first component that fails gives the message and ends the walk.
 */
#include "platform/trusted_path.h"

#include "platform/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <vector>

namespace kelm::platform {

namespace {

// Looks the name up with getpwuid_r in a 4096-byte buffer; when the lookup fails or finds nothing,
// only the number is given, e.g. "uid 1000".
std::string ownerName(uid_t uid)
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(4096);
    const std::string number = "uid " + std::to_string(uid);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return std::string(found->pw_name) + " (" + number + ")";
    return number;
}

// The problem with one component, already opened without following a link; last: the path's own
// final component, which nobody else may write even with the sticky bit.
std::optional<std::string> componentProblem(const std::string& shown, const struct stat& st, bool last)
{
    if (S_ISLNK(st.st_mode))
        return shown + " is a symbolic link";
    if (!last && !S_ISDIR(st.st_mode))
        return shown + " is not a directory";
    if (st.st_uid != 0)
        return shown + " is owned by " + ownerName(st.st_uid) + ", not by root";
    const bool group = (st.st_mode & S_IWGRP) != 0;
    const bool others = (st.st_mode & S_IWOTH) != 0;
    if (!group && !others)
        return std::nullopt;
    // A directory above the final component may be writable by its group or by others when its
    // sticky bit is set; the final component never gets this exception.
    if (!last && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0)
        return std::nullopt;
    const char* who = group && others ? "its group and by others" : group ? "its group" : "others";
    return shown + " is writable by " + who;
}

} // namespace

std::optional<std::string> trustedPathProblem(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return std::string(path) + " is not an absolute path";
    std::vector<std::string_view> components;
    // Splits on '/', dropping empty and "." components, so "/usr//bin/./x" gives usr, bin, x.
    for (std::size_t at = 0; at < path.size();) {
        const auto end = std::min(path.find('/', at), path.size());
        const auto component = path.substr(at, end - at);
        // ".." is refused rather than followed, since the walk opens each name inside the
        // directory before it and never resolves a parent.
        if (component == "..")
            return std::string(path) + " goes up with ..";
        if (!component.empty() && component != ".")
            components.push_back(component);
        at = end + 1;
    }

    UniqueFd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string shown = "/";
    for (std::size_t i = 0;; ++i) {
        struct stat st {};
        if (!current.valid() || ::fstat(current.get(), &st) != 0)
            return shown + " cannot be examined: " + std::strerror(errno);
        // When i == components.size(), current is the final component (for the path "/", the root
        // itself), so it is checked as the last one.
        if (auto problem = componentProblem(shown, st, i == components.size()))
            return problem;
        if (i == components.size())
            return std::nullopt;
        const std::string name(components[i]);
        shown = (shown == "/" ? "" : shown) + "/" + name;
        // O_PATH with O_NOFOLLOW opens a link itself, so the check above names it.
        UniqueFd next(::openat(current.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid())
            return shown + (errno == ENOENT ? std::string(" does not exist")
                                            : std::string(" cannot be opened: ") + std::strerror(errno));
        current = std::move(next);
    }
}

} // namespace kelm::platform
