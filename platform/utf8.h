#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelm::platform {

struct Utf8Character {
    char32_t code;
    std::size_t length; // bytes it takes
};

// The character at the front of a non-empty text, or nothing when its first bytes are not one
// well-formed UTF-8 sequence (overlong forms, surrogates and code points past U+10FFFF refused).
std::optional<Utf8Character> firstUtf8Character(std::string_view text);

std::string utf8FromCodePoint(char32_t code);

// text as it can be shown in a window's line: each control character and each byte that is not
// UTF-8 as U+FFFD, at most maxCharacters characters, then "..." when there were more.
std::string printableText(std::string_view text, std::size_t maxCharacters);

} // namespace kelm::platform
