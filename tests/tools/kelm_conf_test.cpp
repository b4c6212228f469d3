/*
 * Checks writeKelmConf against the service's own loader. Settings given as KEY=VALUE come back
 * through Initialization together with defaults for every other key, and the file is left readable
 * by its owner only. Any rejected setting leaves the earlier file byte for byte as it was.
 */
#include "tests/config/record_fixture.h"
#include "tools/kelm_conf/kelm_conf_writer.h"

namespace {

using KelmConfTest = kelm::testing::RecordFixture;

// What the tool writes is what the service reads back: the given settings, the rest defaults.
TEST_F(KelmConfTest, TheServiceReadsTheGivenSettingsAndTheDefaults)
{
    // Content from an earlier run shows that the file is replaced rather than merged into.
    writeFile("KELM.conf", "from an earlier run");
    ASSERT_EQ(kelm::tools::writeKelmConf(programDir, {"ZEB_PASSWORD=nbagabnoagnl", "CALLLOG_UPDATE_TIMER=2",
                                                      "METERING_COLLECTOR_DIR=/var/lib/kelm", "CALLLOG_LEVEL=4"}),
              "");
    record->Initialization();
    // An empty message list means the loader found every key it expects in the written file.
    EXPECT_EQ(messages.shown, std::vector<std::string>{}) << "every key is in the file";
    EXPECT_EQ(record->settings.zeb.adminPassword, "secret");
    EXPECT_EQ(record->settings.callLog.updateTimer, 2);
    EXPECT_EQ(record->settings.metering.collectorDir, "/var/lib/kelm");
    EXPECT_EQ(log->settings.calllogLevel, 4);
    // Neither the timeout nor maxTicket was given, so these two checks see the defaults the
    // template supplies.
    EXPECT_EQ(record->settings.zeb.timeout, 30);
    EXPECT_EQ(record->settings.metering.maxTicket, 2000);
    EXPECT_EQ(std::filesystem::status(path("KELM.conf")).permissions(), std::filesystem::perms(0600));
}

TEST_F(KelmConfTest, ASettingTheRecordCannotHoldAsGivenWritesNothing)
{
    const struct {
        const char* setting;
        const char* error;
    } cases[] = {
        {"ZEB_TIMEOUT=abc", "ZEB_TIMEOUT=abc: would be saved as ZEB_TIMEOUT=0"},
        {"ZEB_IP_HOSTNAME=pbx.far.too.long.example", "ZEB_IP_HOSTNAME=pbx.far.too.long.example: would be saved as "
                                                     "ZEB_IP_HOSTNAME=pbx.far.too.long.ex"},
        {"NO_SUCH_KEY=1", "unknown setting: NO_SUCH_KEY=1"},
        {"ZEB_TIMEOUT", "unknown setting: ZEB_TIMEOUT"},
    };
    // Each case puts a valid ZEB_TIMEOUT before the bad setting. This shows that the whole list is
    // checked before anything is written, since "kept" must survive every case. A setting without
    // '=' is reported as unknown, even when its name is a real key.
    writeFile("KELM.conf", "kept");
    for (const auto& c : cases) {
        EXPECT_EQ(kelm::tools::writeKelmConf(programDir, {"ZEB_TIMEOUT=5", c.setting}), c.error);
        EXPECT_EQ(readFile("KELM.conf"), "kept") << c.setting;
    }
}

} // namespace
