#include "configurator/latin1_text.h"
#include "platform/utf8.h"

namespace kelm {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character from the front of text and drops it; a byte that does not begin a valid
// UTF-8 sequence gives U+FFFD and drops that byte only.
char32_t takeCodePoint(std::string_view& text)
{
    const auto character = platform::firstUtf8Character(text);
    text.remove_prefix(character ? character->length : 1);
    return character ? character->code : kReplacement;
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

std::string utf8FromLatin1(std::string_view latin1)
{
    std::string out;
    out.reserve(latin1.size() * 2);
    for (const char c : latin1)
        out += platform::utf8FromCodePoint(static_cast<unsigned char>(c));
    return out;
}

} // namespace kelm
