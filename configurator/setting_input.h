#pragma once

#include "shared/configuration/settings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelm {

// The rules for a value that a person gives, as the dialog's boxes and tallyctl take it: one
// rule for each, whichever front end asks. Values come as UTF-8; the settings hold Latin-1.

// Characters taken: the settings' fields hold no more.
inline constexpr std::size_t kHostNameCharacters = 15;
inline constexpr std::size_t kPasswordCharacters = 15;
inline constexpr std::size_t kTimerCharacters = 9;

struct TakenText {
    std::string bytes;                  // what the setting takes, Latin-1; only without a refusal
    std::optional<std::string> refusal; // why nothing is taken, a sentence for the user
    bool cut = false;                   // bytes holds only the first characters given
};

// The host name: its first 15 characters, Latin-1 only, no control character, nothing that
// KELM.conf would give back otherwise. A refusal names the refused character, if any.
TakenText takeHostName(std::string_view utf8);
// What a notice says of a host name that is cut: which name is saved.
std::string hostNameCutNotice(std::string_view savedLatin1);

// The password: its first 15 characters, Latin-1 only, no null character. A refusal never shows
// a character of it.
TakenText takePassword(std::string_view utf8);

// The HTTP proxy's password, which KELM.conf holds as plain text: as the password, and nothing
// that the file would give back otherwise.
TakenText takeProxyPassword(std::string_view utf8);

// The call-log update timer: the decimal number in the first 9 characters.
std::int32_t takeTimer(std::string_view utf8);

// A setting given by its key (tallyctl set KEY=VALUE): the host name and the timer by their rules
// above; any other text Latin-1 only, cut to its field, refused where KELM.conf would not give it
// back the same; numbers from their first characters, levels their low 8 bits. The passwords are
// never taken this way: a command line is there for every user's ps to see.
struct SettingChange {
    std::optional<std::string> refusal; // nothing was changed, and why
    std::optional<std::string> note;    // changed, but to something else than given: what
};
SettingChange changeSetting(Settings& settings, std::string_view key, std::string_view utf8Value);

// Whether a key's value is a secret, shown only as set or not set.
bool secretSetting(std::string_view key);

} // namespace kelm
