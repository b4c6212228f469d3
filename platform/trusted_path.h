#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelm::platform {

// Whether only root can replace or change what path names. path is absolute and has no symbolic
// link in it (a real path, as /proc/self/exe gives). It holds when path and every directory above
// it are owned by root, path itself is writable by nobody else, and each directory above it is
// writable by its group or others only with the sticky bit set (as /tmp), which keeps them from
// renaming or deleting what root owns there. The walk opens one component at a time below the
// one before, never following a link. Nothing when it holds; otherwise why not, in words that
// name the culprit, e.g. "/home/ann is owned by ann (uid 1000), not by root".
std::optional<std::string> trustedPathProblem(std::string_view path);

} // namespace kelm::platform
