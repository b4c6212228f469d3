/*
 * Checks and converts the values a person types, as UTF-8, into the Latin-1 bytes that the
 * settings hold. Each take function limits the value to its field's character count, refuses what
 * KELM.conf cannot store or give back, and reports whether it cut. changeSetting sends a key to
 * its rule and applies the value through the setting's read. It then compares what the setting's
 * write gives back with the input, to tell the user when the stored value differs.
 */
#include "configurator/setting_input.h"

#include "configurator/latin1_text.h"
#include "platform/utf8.h"
#include "shared/configuration/config_number.h"
#include "shared/configuration/configuration_settings.h"
#include "shared/configuration/storable_text.h"

namespace kelm {

namespace {

constexpr std::string_view kNotSaved = "it is not saved as it stands.";

bool isControl(unsigned char byte)
{
    // Read as Latin-1, as every text of the system is: 0x80..0x9F are control characters too.
    return byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0);
}

std::string quotedCharacter(char32_t refused)
{
    return "\"" + platform::utf8FromCodePoint(refused) + "\"";
}

// Whether utf8 holds more than maxCharacters characters.
bool longerThan(std::string_view utf8, std::size_t maxCharacters)
{
    // Converting one character more than the limit shows whether anything lies beyond it: with a
    // limit of 15, a 16-character name converts to 16 bytes and counts as cut, while a
    // 15-character one converts to 15 and does not.
    return latin1Lossy(utf8, maxCharacters + 1).size() > maxCharacters;
}

} // namespace

TakenText takeHostName(std::string_view utf8)
{
    TakenText taken;
    const auto prefix = latin1Prefix(utf8, kHostNameCharacters);
    if (prefix.refused) {
        taken.refusal = "The host name cannot hold " + quotedCharacter(*prefix.refused) +
                        ": KELM.conf takes Latin-1 characters only. It is not saved as it stands.";
        return taken;
    }
    for (const char c : prefix.bytes) {
        // A line break would end the setting in KELM.conf and start another one.
        if (isControl(static_cast<unsigned char>(c))) {
            taken.refusal = "The host name cannot hold control characters; " + std::string(kNotSaved);
            return taken;
        }
    }
    // This runs after the control-character loop, so a name failing both checks is refused for its
    // control character.
    if (const auto why = unstorableText(prefix.bytes)) {
        taken.refusal = "The host name cannot " + *why + "; " + std::string(kNotSaved);
        return taken;
    }
    taken.bytes = prefix.bytes;
    // cut is measured on the whole input, not on prefix.bytes.
    taken.cut = longerThan(utf8, kHostNameCharacters);
    return taken;
}

std::string hostNameCutNotice(std::string_view savedLatin1)
{
    return "Only the first " + std::to_string(kHostNameCharacters) + " characters are saved as the host name: \"" +
           utf8FromLatin1(savedLatin1) + "\".";
}

TakenText takePassword(std::string_view utf8)
{
    TakenText taken;
    const auto prefix = latin1Prefix(utf8, kPasswordCharacters);
    // Unlike the host name's refusal, this one does not quote the refused character, so no part of
    // the password appears in a message.
    if (prefix.refused) {
        taken.refusal = "The password holds a character that KELM.conf cannot store (Latin-1 characters only); " +
                        std::string(kNotSaved);
    } else if (prefix.bytes.find('\0') != std::string::npos) {
        // A null character would end the password in the settings and drop the rest unseen.
        taken.refusal = "The password cannot hold a null character; " + std::string(kNotSaved);
    } else {
        taken.bytes = prefix.bytes;
        taken.cut = longerThan(utf8, kPasswordCharacters);
    }
    return taken;
}

TakenText takeProxyPassword(std::string_view utf8)
{
    TakenText taken = takePassword(utf8);
    // This runs only on a password that takePassword accepted; clearing bytes leaves nothing of a
    // refused one.
    if (!taken.refusal && unstorableText(taken.bytes)) {
        // Which part it is would show the password.
        taken.refusal = "The proxy password cannot hold a line break or a setting's name, nor begin with a space, "
                        "':' or '=': KELM.conf holds it as plain text and would not give it back as it is; " +
                        std::string(kNotSaved);
        taken.bytes.clear();
    }
    return taken;
}

std::int32_t takeTimer(std::string_view utf8)
{
    // Only the number matters: a character beyond Latin-1 ends the digits like any letter.
    return parseConfigNumber(latin1Lossy(utf8, kTimerCharacters));
}

bool secretSetting(std::string_view key)
{
    return key == "ZEB_PASSWORD" || key == "PROXY_USER_PASSWORD";
}

SettingChange changeSetting(Settings& settings, std::string_view key, std::string_view utf8Value)
{
    SettingChange change;
    const ConfigurationSetting* setting = configurationSetting(key);
    // An unknown key changes nothing.
    if (setting == nullptr) {
        change.refusal = std::string(key) + " is not a setting of KELM.conf.";
        return change;
    }
    // Passwords are refused before any value rule, whatever their content.
    if (secretSetting(key)) {
        change.refusal = std::string(key) + " is a password, which is never taken from a command line, where every "
                                            "user's ps shows it: give it with tallyctl password" +
                         (key == "ZEB_PASSWORD" ? "." : " --proxy.");
        return change;
    }
    // saved reads the setting back after the change, in the form KELM.conf will store.
    const auto saved = [&] { return setting->write(settings); };
    // The host name returns without the read-back comparison; its cut notice already says what is
    // saved.
    if (key == "ZEB_IP_HOSTNAME") {
        auto taken = takeHostName(utf8Value);
        if (taken.refusal) {
            change.refusal = std::move(taken.refusal);
            return change;
        }
        settings.zeb.hostName = taken.bytes;
        if (taken.cut)
            change.note = hostNameCutNotice(taken.bytes);
        return change;
    }
    if (key == "CALLLOG_UPDATE_TIMER") {
        // The timer skips the text checks, because takeTimer keeps only the number.
        settings.callLog.updateTimer = takeTimer(utf8Value);
    } else if (setting->kind == ConfigurationSetting::Kind::Text) {
        // The input's byte length is passed as the limit, and no character is shorter than a byte,
        // so this step does not shorten the text; only the setting's read limits it to its field.
        const auto prefix = latin1Prefix(utf8Value, utf8Value.size());
        if (prefix.refused) {
            change.refusal = std::string(key) + " cannot hold " + quotedCharacter(*prefix.refused) +
                             ": KELM.conf takes Latin-1 characters only.";
            return change;
        }
        if (const auto why = unstorableText(prefix.bytes)) {
            change.refusal = std::string(key) + " cannot " + *why + ": KELM.conf would not give it back as it is.";
            return change;
        }
        setting->read(settings, prefix.bytes);
    } else {
        // Kinds other than text get a lossy conversion and no refusal; the setting's read decides
        // what it keeps.
        setting->read(settings, latin1Lossy(utf8Value, utf8Value.size()));
    }
    const std::string held = utf8FromLatin1(saved());
    // Any cut or conversion shows up as a difference here, for example a text longer than its
    // field, and the note names what is held.
    if (held != utf8Value)
        change.note = std::string(key) + " is saved as \"" + held + "\".";
    return change;
}

} // namespace kelm
