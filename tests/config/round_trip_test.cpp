// Whatever the settings hold when they are saved, loading KELM.conf again gives exactly the values
// saved, for all twenty keys: texts that would not load back as they are are stored in a form that
// does, and never so that another key changes.
#include "record_fixture.h"
#include "settings_fields.h"
#include "shared/configuration/configuration_settings.h"
#include "shared/configuration/storable_text.h"

#include <random>

namespace {

using kelm::Settings;
using kelm::storableText;
using kelm::unstorableText;
using kelm::testing::settingsFields;
constexpr auto kSaved = kelm::ConfigurationFile::SaveResult::Saved;

// Pieces that hostile texts are made of: every key's name and parts of one, the separators, line
// breaks, the null character, the comment mark, Latin-1's high bytes.
std::string hostileText(std::mt19937& random, std::size_t maxLength)
{
    static const std::vector<std::string> pieces = [] {
        std::vector<std::string> all = {" ", ":", "=", "\r", "\n", "\r\n", std::string(1, '\0'), "#", "_", "-",
                                        "ZEB_", "_LEVEL", "Version", "version ", "pbx", "10", "\xE9", "\xFF",
                                        "\x85", "\xA0", "%s", "\t"};
        for (const auto& setting : kelm::configurationSettings())
            all.emplace_back(setting.key);
        return all;
    }();
    std::string text;
    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, maxLength)(random);
    while (text.size() < length)
        text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    return text;
}

std::int32_t anyNumber(std::mt19937& random)
{
    return static_cast<std::int32_t>(random());
}

// Settings as any front end might fill them: every text hostile and up to past its field.
Settings hostileSettings(std::mt19937& random)
{
    Settings s;
    s.versions.corvane = hostileText(random, 140);
    s.versions.kelm = hostileText(random, 40);
    s.versions.configurationApplication = hostileText(random, 40);
    std::string password;
    for (std::size_t i = std::uniform_int_distribution<std::size_t>(0, 15)(random); i > 0; --i)
        password.push_back(static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random)));
    s.zeb.adminPassword = password;
    s.zeb.timeout = anyNumber(random);
    s.zeb.hostName = hostileText(random, 25);
    s.proxy.host = hostileText(random, 25);
    s.proxy.port = anyNumber(random);
    s.proxy.user = hostileText(random, 25);
    s.proxy.password = hostileText(random, 20);
    s.metering.collectorDir = hostileText(random, 270);
    s.metering.collectorFile = hostileText(random, 25);
    s.metering.maxTicket = anyNumber(random);
    s.callLog.updateTimer = anyNumber(random);
    s.trace.fileName = hostileText(random, 60);
    s.trace.maxSize = anyNumber(random);
    for (auto* level : {&s.trace.globalLogLevel, &s.trace.zebLogLevel, &s.trace.calllogLevel, &s.trace.networkLogLevel})
        *level = static_cast<std::uint8_t>(random());
    return s;
}

// What the file gives back: every text in its storable form, the rest as it is.
Settings asStored(Settings s)
{
    for (auto* text : {&s.zeb.hostName, &s.proxy.user})
        *text = storableText(text->view());
    s.versions.corvane = storableText(s.versions.corvane.view());
    s.versions.kelm = storableText(s.versions.kelm.view());
    s.versions.configurationApplication = storableText(s.versions.configurationApplication.view());
    s.proxy.host = storableText(s.proxy.host.view());
    s.proxy.password = storableText(s.proxy.password.view());
    s.metering.collectorDir = storableText(s.metering.collectorDir.view());
    s.metering.collectorFile = storableText(s.metering.collectorFile.view());
    s.trace.fileName = storableText(s.trace.fileName.view());
    return s;
}

class RoundTripTest : public kelm::testing::RecordFixture {};

TEST_F(RoundTripTest, HostileValuesLoadBackAsSavedAndChangeNoOtherKey)
{
    const unsigned seed = 20240611;
    std::mt19937 random(seed);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        // Into the template of a first save, then into the text a later save loaded.
        for (const bool fresh : {true, false}) {
            if (fresh)
                writeFile("KELM.conf", "");
            record->loadConfiguration();
            const Settings saved = hostileSettings(random);
            record->settings = saved;
            ASSERT_EQ(record->WriteConfiguration(), kSaved);
            Settings loaded;
            record->configuration.load(loaded);
            ASSERT_EQ(settingsFields(loaded), settingsFields(asStored(saved))) << readFile("KELM.conf");
            ASSERT_TRUE(messages.shown.empty()) << messages.shown.front();
        }
    }
}

TEST(StorableTextTest, WhatIsRefusedOrReplaced)
{
    struct Case {
        std::string text;
        std::string why;    // unstorableText; "" for none
        std::string stored; // storableText
    };
    const Case cases[] = {
        {"9.9 ZEB_TIMEOUT ZEB_PASSWORD", "hold ZEB_TIMEOUT, the name of a setting", "9.9 ZEB-TIMEOUT ZEB-PASSWORD"},
        {"R1 KELM version 2", "hold KELM version, the name of a setting", "R1 KELM-version 2"},
        {"a Configuration application version", "hold Configuration application version, the name of a setting",
         "a Configuration-application-version"},
        {"line\r\nZEB_TIMEOUT=1", "hold a line break", "line  ZEB-TIMEOUT=1"},
        {std::string("nul\0rest", 8), "hold a null character", "nul rest"},
        {" :=R2", "begin with a space, ':' or '='", "R2"},
        {"\nR3", "hold a line break", "R3"},
        {"R9.9 100% #1 caf\xE9 \t", "", "R9.9 100% #1 caf\xE9 \t"},
        {"ZEB", "", "ZEB"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(unstorableText(c.text).value_or(""), c.why);
        EXPECT_EQ(storableText(c.text), c.stored);
        EXPECT_FALSE(unstorableText(c.stored));
    }
}

// The stored file of a PBX release that names other keys: the next load reads every key from its
// own line, so a password saved afterwards is the one that counts.
TEST_F(RoundTripTest, AReleaseThatNamesKeysLeavesThemAlone)
{
    record->loadConfiguration();
    record->settings.zeb.adminPassword = "secret";
    record->settings.versions.corvane = "9.9 ZEB_TIMEOUT ZEB_PASSWORD";
    ASSERT_EQ(record->WriteConfiguration(), kSaved);
    record->loadConfiguration();
    record->settings.zeb.adminPassword = "changed";
    ASSERT_EQ(record->WriteConfiguration(), kSaved);
    Settings loaded;
    record->configuration.load(loaded);
    EXPECT_EQ(loaded.zeb.adminPassword, "changed");
    EXPECT_EQ(loaded.zeb.timeout, 30);
    EXPECT_EQ(loaded.versions.corvane, "9.9 ZEB-TIMEOUT ZEB-PASSWORD");
}

} // namespace
