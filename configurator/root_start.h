#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelm {

// What tallyconf takes from its caller when it runs as root (through pkexec or sudo), decided
// before any toolkit code runs: the toolkit reads its own options and variables (a plugin path, a
// platform, a style) and would load code of the caller's choosing as root.

// The line for standard error when tallyconf, run as root, was given arguments (it then ends with
// status 2); nothing when it may go on.
std::optional<std::string> rootArgumentRefusal(int argc);

// The environment of a root tallyconf, made from its caller's (NAME=value entries): the display
// it was started from and the language, nothing else. Every variable of the toolkit (QT_*, QML_*),
// of the desktop (XDG_*, GTK_*, ...) and of the session bus goes; PATH and HOME are root's own,
// XDG_RUNTIME_DIR is runtimeDirectory (left out when empty).
std::vector<std::string> rootEnvironment(const char* const* callerEnvironment, std::string_view home,
                                         std::string_view runtimeDirectory);

// The environment of a root tallyctl: nothing of its caller's, root's own PATH and HOME.
std::vector<std::string> rootCommandEnvironment(std::string_view home);

// Root's home directory, from the account database; /root when it names none.
std::string rootHomeDirectory();

// Replaces the process's environment with entries (NAME=value).
void replaceEnvironment(const std::vector<std::string>& entries);

} // namespace kelm
