/*
 * Decodes and encodes single UTF-8 characters and builds a printable copy of text, limited in
 * length, for messages; printableText uses the decoder to step through the text and the encoder to
 * write U+FFFD in place of control characters.
 */
#include "platform/utf8.h"

namespace kelm::platform {

std::optional<Utf8Character> firstUtf8Character(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return Utf8Character{lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 could
    // only start values past U+10FFFF, so these ranges refuse them.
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
        return std::nullopt;
    }
    if (text.size() < length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong three- and four-byte forms are caught by their value: E0 80 80 decodes to 0, which
    // is below 0x800, so it is refused.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF)
        return std::nullopt;
    return Utf8Character{code, length};
}

std::string utf8FromCodePoint(char32_t code)
{
    std::string out;
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        // Example: U+00E9 gives 0xC0 | 0x03 = C3 and 0x80 | 0x29 = A9.
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    return out;
}

std::string printableText(std::string_view text, std::size_t maxCharacters)
{
    std::string out;
    for (std::size_t shown = 0; !text.empty(); ++shown) {
        // The limit counts characters, not bytes, and "..." is added only when text remains, so a
        // text of exactly maxCharacters characters comes back without it.
        if (shown == maxCharacters)
            return out + "...";
        const auto character = firstUtf8Character(text);
        const char32_t code = character ? character->code : 0xFFFD;
        // C0 controls, DEL and the C1 range U+0080 to U+009F all count as control characters.
        const bool control = code < 0x20 || (code >= 0x7F && code < 0xA0);
        out += control ? utf8FromCodePoint(0xFFFD) : std::string(text.substr(0, character->length));
        text.remove_prefix(character ? character->length : 1);
    }
    return out;
}

} // namespace kelm::platform
