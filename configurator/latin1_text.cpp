#include "configurator/latin1_text.h"

namespace kelm {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character from the front of text and drops it; a byte that does not begin a valid
// UTF-8 sequence gives U+FFFD and drops that byte only.
char32_t takeCodePoint(std::string_view& text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
        text.remove_prefix(1);
        return lead;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    }
    bool valid = length != 0 && text.size() >= length;
    for (std::size_t i = 1; valid && i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        valid = (next & 0xC0) == 0x80;
        code = (code << 6) | (next & 0x3F);
    }
    valid = valid && !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000) &&
            !(code >= 0xD800 && code <= 0xDFFF) && code <= 0x10FFFF;
    text.remove_prefix(valid ? length : 1);
    return valid ? code : kReplacement;
}

} // namespace

Latin1Prefix latin1Prefix(std::string_view utf8, std::size_t maxCharacters)
{
    Latin1Prefix result;
    for (std::size_t taken = 0; taken < maxCharacters && !utf8.empty(); ++taken) {
        const char32_t code = takeCodePoint(utf8);
        if (code > 0xFF) {
            result.refused = code;
            return result;
        }
        result.bytes.push_back(static_cast<char>(code));
    }
    return result;
}

std::string latin1Lossy(std::string_view utf8, std::size_t maxCharacters)
{
    std::string bytes;
    for (std::size_t taken = 0; taken < maxCharacters && !utf8.empty(); ++taken) {
        const char32_t code = takeCodePoint(utf8);
        bytes.push_back(code > 0xFF ? '?' : static_cast<char>(code));
    }
    return bytes;
}

std::string utf8FromCodePoint(char32_t code)
{
    std::string out;
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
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

std::string utf8FromLatin1(std::string_view latin1)
{
    std::string out;
    out.reserve(latin1.size() * 2);
    for (const char c : latin1)
        out += utf8FromCodePoint(static_cast<unsigned char>(c));
    return out;
}

} // namespace kelm
