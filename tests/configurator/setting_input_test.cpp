// The rules for a value that a person gives, which the dialog's boxes and tallyctl set share: what
// is taken, cut or refused, and that whatever is taken loads back from KELM.conf as it was.
#include "configurator/latin1_text.h"
#include "configurator/setting_input.h"
#include "shared/configuration/configuration_settings.h"
#include "tests/config/record_fixture.h"
#include "tests/config/settings_fields.h"

#include <gtest/gtest.h>
#include <random>

namespace {

using kelm::changeSetting;
using kelm::Settings;

// Each row types one value into changeSetting on fresh default settings and says whether it is
// taken as typed, taken with a note, or refused; a refusal must leave every field as it was.
TEST(SettingInputTest, EachKeyByItsRule)
{
    // The note and the refusal are matched as substrings, so a row names only a telling part of
    // the message.
    struct Case {
        std::string key;
        std::string value;   // UTF-8, as typed
        std::string saved;   // the file's form afterwards, UTF-8; "" with a refusal
        std::string note;    // part of the note, "" for none
        std::string refusal; // part of the refusal, "" for none
    };
    // The rows trace each rule: a host name keeps its first 15 characters (20 letters give
    // "abcdefghijklmno"); the timer keeps leading digits and at most nine ("1234567890" gives
    // "123456789"); ZEB_TIMEOUT stops at the largest 32-bit signed int, and text without digits
    // gives 0; a log level of -1 is saved as 255; the collector file keeps 19 characters.
    const Case cases[] = {
        {"ZEB_IP_HOSTNAME", "pbx.example", "pbx.example", "", ""},
        {"ZEB_IP_HOSTNAME", "abcdefghijklmnopqrst", "abcdefghijklmno", "first 15 characters", ""},
        {"ZEB_IP_HOSTNAME", "caf\xC3\xA9", "caf\xC3\xA9", "", ""},
        {"ZEB_IP_HOSTNAME", "pbx\xE2\x82\xAC", "", "", "Latin-1 characters only"},
        {"ZEB_IP_HOSTNAME", "pbx\tone", "", "", "control characters"},
        {"CALLLOG_UPDATE_TIMER", "12ab", "12", "saved as \"12\"", ""},
        {"CALLLOG_UPDATE_TIMER", "1234567890", "123456789", "saved as \"123456789\"", ""},
        {"CALLLOG_UPDATE_TIMER", "25", "25", "", ""},
        {"ZEB_TIMEOUT", "99999999999", "2147483647", "saved as", ""},
        {"ZEB_TIMEOUT", "abc", "0", "saved as \"0\"", ""},
        {"GLOBAL_LOG_LEVEL", "-1", "255", "saved as \"255\"", ""},
        {"GLOBAL_LOG_LEVEL", "4", "4", "", ""},
        {"METERING_COLLECTOR_FILE", "Tickets-of-the-whole-year", "Tickets-of-the-whol", "saved as", ""},
        {"METERING_COLLECTOR_DIR", "/srv/kelm tickets", "/srv/kelm tickets", "", ""},
        {"METERING_COLLECTOR_DIR", "/srv/\xE2\x82\xAC", "", "", "Latin-1 characters only"},
        {"PROXY_USER_NAME", "bob ZEB_TIMEOUT", "", "", "hold ZEB_TIMEOUT, the name of a setting"},
        {"PROXY_USER_NAME", "=bob", "", "", "begin with a space"},
        {"GLOBAL_LOG_FILE", "", "", "", ""},
        {"Corvane Version", "R1.0", "R1.0", "", ""},
        {"ZEB_PASSWORD", "secret", "", "", "tallyctl password"},
        {"PROXY_USER_PASSWORD", "secret", "", "", "tallyctl password --proxy"},
    };
    // A fresh Settings for each row keeps rows from affecting one another, and SCOPED_TRACE names
    // the row in any failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + "=" + c.value);
        Settings settings;
        // A snapshot of all fields, compared after a refusal to show that a refused value is not
        // applied even in part.
        const auto before = kelm::testing::settingsFields(settings);
        const auto change = changeSetting(settings, c.key, c.value);
        if (!c.refusal.empty()) {
            ASSERT_TRUE(change.refusal);
            EXPECT_NE(change.refusal->find(c.refusal), std::string::npos) << *change.refusal;
            EXPECT_EQ(kelm::testing::settingsFields(settings), before) << "a refused value changed something";
            continue;
        }
        // The streamed text is evaluated only when the assertion fails, that is when a refusal is
        // present, so the dereference has a value.
        ASSERT_FALSE(change.refusal) << *change.refusal;
        // The saved form comes from the setting's own writer, so the check covers the text that
        // goes into KELM.conf; the writer gives Latin-1, hence the conversion before comparing
        // with the UTF-8 table.
        const auto* setting = kelm::configurationSetting(c.key);
        EXPECT_EQ(kelm::utf8FromLatin1(setting->write(settings)), c.saved);
        // value_or keeps find defined when no note came back, and prints "(none)" in that case.
        if (c.note.empty())
            EXPECT_FALSE(change.note) << *change.note;
        else
            EXPECT_NE(change.note.value_or("").find(c.note), std::string::npos) << change.note.value_or("(none)");
    }
}

// A refusal must not repeat the refused characters, nor, for the proxy password, the setting name
// it found, and a refused proxy password keeps no bytes; a 20-byte password is cut to its first 15
// and flagged as cut.
TEST(SettingInputTest, PasswordsNeverShowTheirCharacters)
{
    const auto euro = kelm::takePassword("p\xE2\x82\xAC");
    ASSERT_TRUE(euro.refusal);
    EXPECT_EQ(euro.refusal->find("\xE2\x82\xAC"), std::string::npos);
    const auto cut = kelm::takePassword("0123456789abcdefghij");
    EXPECT_EQ(cut.bytes, "0123456789abcde");
    EXPECT_TRUE(cut.cut);
    const auto proxy = kelm::takeProxyPassword("p:ZEB_TIMEOUT");
    ASSERT_TRUE(proxy.refusal);
    EXPECT_EQ(proxy.refusal->find("ZEB_TIMEOUT"), std::string::npos);
    EXPECT_TRUE(proxy.bytes.empty());
}

// The fixture supplies record and the writeFile and readFile helpers used below.
class TypedRoundTripTest : public kelm::testing::RecordFixture {};

// Whatever a person types that the rules take loads back from KELM.conf exactly as the settings
// held it.
TEST_F(TypedRoundTripTest, WhatIsTakenLoadsBackTheSame)
{
    // Fragments that a line-based file could misread: spaces, separators, line ends, a NUL, a
    // comment sign, a setting-name prefix and full names, bytes outside ASCII and a tab.
    static const std::vector<std::string> pieces = {" ",      ":",     "=",          "\r\n",       std::string(1, '\0'),
                                                    "#",      "ZEB_",  "ZEB_TIMEOUT", "KELM version", "pbx",
                                                    "\xC3\xA9", "\xC3\xBF", "\xE2\x82\xAC", "\xC2\x85", "7",
                                                    "-1",     "\t",    "\xFF"};
    // A fixed seed builds the same values on every run, so a failing round named in the trace can
    // be repeated.
    const unsigned seed = 7;
    std::mt19937 random(seed);
    std::size_t taken = 0;
    // Each round starts from an empty KELM.conf, so nothing from an earlier round is carried over.
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        writeFile("KELM.conf", "");
        record->loadConfiguration();
        for (const auto& setting : kelm::configurationSettings()) {
            std::string typed;
            // Zero to eight pieces per setting, so the empty value is tried too; a refused value
            // leaves the setting unchanged and is not counted.
            for (int n = std::uniform_int_distribution<int>(0, 8)(random); n > 0; --n)
                typed += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
            if (!changeSetting(record->settings, setting.key, typed).refusal)
                ++taken;
        }
        // The admin password goes through takePassword, since changeSetting refuses ZEB_PASSWORD
        // and sends it to tallyctl password.
        const auto password = kelm::takePassword(pieces[random() % pieces.size()] + pieces[random() % pieces.size()]);
        if (!password.refusal)
            record->settings.zeb.adminPassword = password.bytes;
        // Save, load into separate Settings and compare every field; on a mismatch the file's text
        // is printed.
        ASSERT_EQ(record->WriteConfiguration(), kelm::ConfigurationFile::SaveResult::Saved);
        Settings loaded;
        record->configuration.load(loaded);
        ASSERT_EQ(kelm::testing::settingsFields(loaded), kelm::testing::settingsFields(record->settings))
            << readFile("KELM.conf");
    }
    // More than 1000 taken values over 200 rounds shows the round trip was exercised on real
    // content, not mostly on defaults.
    EXPECT_GT(taken, 1000u) << "the rules refused nearly everything: the test shows little";
}

} // namespace
