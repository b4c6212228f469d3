#include "configurator/list_order.h"

#include "platform/utf8.h"

namespace kelm {

namespace {

// One character's case folded, for the characters the system's texts hold (Latin-1).
char32_t folded(char32_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    if (c == 0xB5)
        return 0x3BC; // the micro sign folds to the Greek small mu
    return c;
}

// The next character, taken off the front; a byte that is no UTF-8 counts as itself.
char32_t take(std::string_view& text)
{
    const auto character = platform::firstUtf8Character(text);
    if (!character) {
        const auto byte = static_cast<unsigned char>(text.front());
        text.remove_prefix(1);
        return byte;
    }
    text.remove_prefix(character->length);
    return character->code;
}

} // namespace

bool listOrderBefore(std::string_view a, std::string_view b)
{
    while (!a.empty() && !b.empty()) {
        const char32_t x = folded(take(a));
        const char32_t y = folded(take(b));
        if (x != y)
            return x < y;
    }
    return a.empty() && !b.empty();
}

} // namespace kelm
