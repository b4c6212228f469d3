/*
 * Turns text into unit-file syntax by walking it one UTF-8 character at a time and letting an
 * escape lambda for each setting rewrite single bytes, while every other character is copied as it
 * stands.
 */
#include "platform/unit_file_syntax.h"
#include "platform/utf8.h"

#include <cstdio>

namespace kelm::platform {

namespace {

// The text one character at a time, each written by escape (which appends to word and returns
// false where it writes nothing itself); nothing for control characters and bytes that are not
// UTF-8.
template <typename Escape> std::optional<std::string> unitFileText(std::string_view text, Escape escape)
{
    std::string word;
    word.reserve(text.size() + 8);
    while (!text.empty()) {
        const auto character = firstUtf8Character(text);
        if (!character)
            return std::nullopt;
        const std::size_t length = character->length;
        const auto c = static_cast<unsigned char>(text[0]);
        // Only the lead byte is tested, which catches ASCII control characters and DEL; a
        // multibyte character always has a lead of 0xC2 or more.
        if (c < 0x20 || c == 0x7F)
            return std::nullopt;
        // The escape sees only the lead byte, which never matches for a multibyte character, so
        // such characters are copied whole.
        if (!escape(c, word))
            word.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return word;
}

} // namespace

std::optional<std::string> unitFileWord(std::string_view text)
{
    return unitFileText(text, [](unsigned char c, std::string& word) {
        if (c == '%') {
            word += "%%";
        } else if (c == '\\') {
            word += "\\\\";
        } else if (c == ' ' || c == '"' || c == '\'') {
            // Four characters and the terminator: a space becomes \x20 and a double quote becomes
            // \x22.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            word += escaped;
        } else {
            return false;
        }
        return true;
    });
}

std::optional<std::string> unitFileQuotedText(std::string_view text)
{
    return unitFileText(text, [](unsigned char c, std::string& word) {
        if (c == '%')
            word += "%%";
        else if (c == '\\' || c == '"')
            word.append(1, '\\').append(1, static_cast<char>(c));
        else
            return false;
        return true;
    });
}

bool systemdTakesExecutablePath(std::string_view path)
{
    while (!path.empty()) {
        const auto character = firstUtf8Character(path);
        if (!character)
            return false;
        const char32_t c = character->code;
        // Tests the decoded code point, so the check covers the whole character, and an invalid
        // sequence is rejected outright.
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '\\')
            return false;
        path.remove_prefix(character->length);
    }
    return true;
}

} // namespace kelm::platform
