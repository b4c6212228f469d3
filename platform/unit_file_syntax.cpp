#include "platform/unit_file_syntax.h"

#include <cstdio>

namespace kelm::platform {

namespace {

// Length of the UTF-8 sequence that starts text, 0 when it is not a valid one.
std::size_t utf8Length(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return overlong || surrogate || code > 0x10FFFF ? 0 : length;
}

} // namespace

std::optional<std::string> unitFileWord(std::string_view text)
{
    std::string word;
    word.reserve(text.size() + 8);
    while (!text.empty()) {
        const std::size_t length = utf8Length(text);
        if (length == 0)
            return std::nullopt;
        const auto c = static_cast<unsigned char>(text[0]);
        if (c < 0x20 || c == 0x7F)
            return std::nullopt;
        if (c == '%') {
            word += "%%";
        } else if (c == '\\') {
            word += "\\\\";
        } else if (c == ' ' || c == '"' || c == '\'') {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            word += escaped;
        } else {
            word.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return word;
}

} // namespace kelm::platform
