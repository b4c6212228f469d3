#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelm::platform {

// Text written into a systemd unit file so that systemd reads it back as exactly that text, as one
// word: '%' doubled (specifiers), backslash, quotes and white space as C escapes. Nothing for a
// text that a unit file cannot carry: control characters (a line break would start a directive
// of its own) or bytes that are not UTF-8.
std::optional<std::string> unitFileWord(std::string_view text);

// The same for settings that take paths between double quotes but no C escapes (ReadWritePaths=):
// what goes between the quotes, with '%' doubled and backslash and '"' escaped; nothing where a
// unit file cannot carry the text.
std::optional<std::string> unitFileQuotedText(std::string_view text);

// Whether systemd takes path as the program of an Exec...= line: however they are escaped, it
// refuses quotes, backslashes and control characters there, and a unit file is UTF-8.
bool systemdTakesExecutablePath(std::string_view path);

} // namespace kelm::platform
