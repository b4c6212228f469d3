/*
 * Decides whether a value would load back from KELM.conf as it was saved, and rewrites one that
 * would not. Both checks rest on firstKey, a plain substring search for every key name, which
 * matches how keys are found anywhere in a line.
 */
#include "shared/configuration/storable_text.h"

#include "shared/configuration/configuration_settings.h"

namespace kelm {

namespace {

bool isBreak(char c)
{
    return c == '\r' || c == '\n' || c == '\0';
}

// The first key's name in text, at its earliest place; nothing when text holds none.
std::optional<std::pair<std::size_t, std::string_view>> firstKey(std::string_view text)
{
    std::optional<std::pair<std::size_t, std::string_view>> first;
    for (const auto& setting : configurationSettings()) {
        const auto at = text.find(setting.key);
        if (at != std::string_view::npos && (!first || at < first->first))
            first.emplace(at, setting.key);
    }
    return first;
}

bool beginsWithSeparator(std::string_view text)
{
    return !text.empty() && (text.front() == ' ' || text.front() == ':' || text.front() == '=');
}

} // namespace

// The checks run in a fixed order and only the first failure is reported: "a\nZEB_TIMEOUT" is
// reported as holding a line break.
std::optional<std::string> unstorableText(std::string_view text)
{
    for (const char c : text) {
        if (c == '\0')
            return "hold a null character";
        if (c == '\r' || c == '\n')
            return "hold a line break";
    }
    if (const auto key = firstKey(text))
        return "hold " + std::string(key->second) + ", the name of a setting";
    if (beginsWithSeparator(text))
        return "begin with a space, ':' or '='";
    return std::nullopt;
}

std::string storableText(std::string_view text)
{
    std::string stored(text);
    for (char& c : stored)
        if (isBreak(c))
            c = ' ';
    // No key's name has a '-': breaking one never makes another.
    while (const auto key = firstKey(stored))
        for (std::size_t i = key->first; i < key->first + key->second.size(); ++i)
            if (stored[i] == '_' || stored[i] == ' ')
                stored[i] = '-';
    // Stripping comes last because a break turned into a space can now lead: "\n=v" becomes " =v"
    // and then "v". A text made only of separators becomes empty.
    const auto kept = stored.find_first_not_of(" :=");
    return kept == std::string::npos ? std::string() : stored.substr(kept);
}

} // namespace kelm
