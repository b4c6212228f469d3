#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelm {

// The dialog's boxes speak UTF-8; the configuration record and KELM.conf hold Latin-1, one byte
// per character, as every other text of the system.

struct Latin1Prefix {
    std::string bytes;               // the taken characters, one byte each
    std::optional<char32_t> refused; // the first taken character that Latin-1 cannot hold
};

// The first maxCharacters characters of utf8 as Latin-1. A character beyond Latin-1 (or a byte
// that is not UTF-8, taken as U+FFFD) is never mangled into another one: it is reported instead,
// and bytes then holds only what came before it.
Latin1Prefix latin1Prefix(std::string_view utf8, std::size_t maxCharacters);

// The same, with '?' for each character that Latin-1 cannot hold: for texts that are only parsed.
std::string latin1Lossy(std::string_view utf8, std::size_t maxCharacters);

std::string utf8FromLatin1(std::string_view latin1);

} // namespace kelm
