/*
 * Tests how a service record reads and writes its configuration file. The cases cover the built-in
 * 64-line template, the first save that fills it with defaults, and loads that fall back to
 * defaults and report missing keys. They also cover in-place saves that keep foreign lines, field
 * length cuts, and the trace log opened from the loaded settings. The fixture supplies record,
 * log, messages and path helpers in a scratch directory; a save depends on what the preceding load
 * read, so tests load first. Further cases check owner-only file modes, links placed under the
 * file name, a file held by another opener, and host name resolution.
 */
#include "record_fixture.h"
#include "shared/configuration/config_template.h"
#include "tests/support/permissive_umask.h"

#include <sys/stat.h>

namespace {

using kelm::configurationTemplate;
using LoadResult = kelm::ConfigurationFile::LoadResult;
constexpr auto kSaved = kelm::ConfigurationFile::SaveResult::Saved;
using kelm::testing::RecordFixture;

// Splits on CR LF only and always keeps the piece after the last break, so "a\r\nb" gives two
// lines and a trailing CR LF would add an empty one. When no break is left, substr with npos minus
// from takes the rest.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const auto crlf = text.find("\r\n", from);
        lines.push_back(text.substr(from, crlf - from));
        if (crlf == std::string::npos)
            return lines;
        from = crlf + 2;
    }
}

TEST(ConfigurationTemplateTest, SixtyFourLinesByteForByte)
{
    const std::string text(configurationTemplate());
    const auto lines = splitLines(text);
    ASSERT_EQ(lines.size(), 64u);
    // This only checks the first line end. Together with the per-line checks, the byte count at
    // the end catches any other line end.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1); // line ends are CR LF
    EXPECT_NE(text.back(), '\n');
    // No CR may follow the last CR LF, so the final separator line ends the text.
    EXPECT_EQ(text.find('\r', text.rfind("\r\n") + 1), std::string::npos);

    const std::string separator(55, '#');
    for (int n : {1, 20, 21, 23, 27, 29, 34, 36, 42, 44, 48, 50, 53, 55, 59, 61, 62, 64})
        EXPECT_EQ(lines[n - 1], separator) << "line " << n;
    // Every line that is not a separator, so that no character of the comments can drift.
    const std::pair<int, const char*> named[] = {
        {2, "# XXX_LOG_LEVEL:"},
        {3, "# - 1 = ERROR"},
        {4, "# - 2 = ERROR and WARNING"},
        {5, "# - 3 = ERROR, WARNING and INFO"},
        {6, "# - 4 = ERROR, WARNING, INFO and DEBUG"},
        {7, "#"},
        {8, "# FTP_PASSWORD"},
        {9, "# Encoded ZEB FTP password using BASE64 algorithm"},
        {10, "#"},
        {11, "# ZEB_TIMEOUT"},
        {12, "# ZEB access timeout in seconds"},
        {13, "#"},
        {14, "# METERING_BUFFER_MAX_SIZE"},
        {15, "# maximum number of metering messages"},
        {16, "#"},
        {17, "# LOG_FILES_MAX_SIZE"},
        {18, "# value = maximum trace file size in bytes"},
        {19, "#"},
        {22, "# System Version"},
        {24, "Corvane Version : "},
        {25, "KELM version: "},
        {26, "Configuration application version: "},
        {28, "# ZEB parameters"},
        {30, "ZEB_PASSWORD="},
        {31, "ZEB_LOG_LEVEL="},
        {32, "ZEB_TIMEOUT="},
        {33, "ZEB_IP_HOSTNAME="},
        {35, "# PROXY parameters"},
        {37, "PROXY_IP_HOST_NAME="},
        {38, "PROXY_PORT_NUMBER="},
        {39, "PROXY_USER_NAME="},
        {40, "PROXY_USER_PASSWORD="},
        {41, "KELM_NETWORK_LOG_LEVEL ="},
        {43, "# Metering parameters"},
        {45, "METERING_COLLECTOR_DIR="},
        {46, "METERING_COLLECTOR_FILE="},
        {47, "METERING_COLLECTOR_MAX_TICKET="},
        {49, "# Call log parameters"},
        {51, "CALLLOG_UPDATE_TIMER="},
        {52, "CALLLOG_LEVEL="},
        {54, "# Global parameters"},
        {56, "GLOBAL_LOG_FILE="},
        {57, "GLOBAL_LOG_LEVEL="},
        {58, "LOG_FILES_MAX_SIZE="},
        {60, "# Snapshot TEST report"},
        {63, "# Metering TEST report"},
    };
    // 46 named lines plus 18 separators must cover all 64, so a line added to one list and not the
    // other fails to compile.
    static_assert(std::size(named) + 18 == 64);
    for (const auto& [n, line] : named)
        EXPECT_EQ(lines[n - 1], line) << "line " << n;
    std::size_t total = 0;
    for (const auto& line : lines)
        total += line.size();
    // 64 lines are joined by 63 CR LF pairs, so the text size is the sum of the line lengths plus
    // 126 bytes.
    EXPECT_EQ(text.size(), total + 2 * 63);
}

class ConfigurationFileTest : public RecordFixture {};

TEST_F(ConfigurationFileTest, FirstSaveOfAnEmptyFileWritesTheTemplateWithTheDefaults)
{
    // An empty existing file loads as Template, and the following save writes the whole template
    // rather than patching keys.
    EXPECT_EQ(record->loadConfiguration(), LoadResult::Template);
    EXPECT_TRUE(std::filesystem::exists(path("KELM.conf")));
    EXPECT_EQ(readFile("KELM.conf"), ""); // the load never writes

    ASSERT_EQ(record->WriteConfiguration(), kSaved);

    // The expected file is the template with its 20 key lines and version lines completed by their
    // defaults. Joining with CR LF and no final break mirrors the template's own shape.
    auto expected = splitLines(std::string(configurationTemplate()));
    const std::pair<int, const char*> filled[] = {
        {24, "Corvane Version : unknown"},
        {25, "KELM version: unknown"},
        {26, "Configuration application version: unknown"},
        {30, "ZEB_PASSWORD="},
        {31, "ZEB_LOG_LEVEL=1"},
        {32, "ZEB_TIMEOUT=30"},
        {33, "ZEB_IP_HOSTNAME=unknown"},
        {37, "PROXY_IP_HOST_NAME=unknown"},
        {38, "PROXY_PORT_NUMBER=8080"},
        {39, "PROXY_USER_NAME=unknown"},
        {40, "PROXY_USER_PASSWORD="},
        {41, "KELM_NETWORK_LOG_LEVEL =1"},
        {45, "METERING_COLLECTOR_DIR="},
        {46, "METERING_COLLECTOR_FILE=TicketCollector"},
        {47, "METERING_COLLECTOR_MAX_TICKET=2000"},
        {51, "CALLLOG_UPDATE_TIMER=10"},
        {52, "CALLLOG_LEVEL=1"},
        {56, "GLOBAL_LOG_FILE=LOG.txt"},
        {57, "GLOBAL_LOG_LEVEL=1"},
        {58, "LOG_FILES_MAX_SIZE=1000000"},
    };
    for (const auto& [n, line] : filled)
        expected[n - 1] = line;
    std::string joined;
    for (std::size_t i = 0; i < expected.size(); ++i)
        joined += (i ? "\r\n" : "") + expected[i];
    EXPECT_EQ(readFile("KELM.conf"), joined);
    EXPECT_TRUE(messages.shown.empty());
}

// It holds the administrator's password: owner-only whatever the umask, also after a save.
TEST_F(ConfigurationFileTest, CreatedFileIsReadableByItsOwnerOnly)
{
    const kelm::test::PermissiveUmask umask;
    // Returns 0 when stat fails, so a missing file fails the 0600 check. Masking with 07777 also
    // requires the setuid, setgid and sticky bits to be clear.
    const auto mode = [&] {
        struct stat st {};
        return ::stat(path("KELM.conf").c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    };
    // Both the file created by Initialization and the file after a later save must have mode 0600.
    record->Initialization();
    EXPECT_EQ(mode(), 0600u);
    ASSERT_EQ(record->WriteConfiguration(), kSaved);
    EXPECT_EQ(mode(), 0600u);
}

// A link planted under the name would have root read a file of its owner's choosing as the
// settings, and write the password wherever it points: neither the load nor the save follows it.
TEST_F(ConfigurationFileTest, ALinkUnderTheNameIsNeitherReadNorWrittenThrough)
{
    const std::string target = (dir / "elsewhere").string();
    const std::string foreign = "[ZEB]\r\nZEB_IP_HOSTNAME=10.9.9.9\r\n";
    kelm::test::writeFile(target, foreign);
    std::filesystem::create_symlink(target, path("KELM.conf"));
    EXPECT_EQ(record->loadConfiguration(), LoadResult::Unreadable);
    EXPECT_NE(record->settings.zeb.hostName, "10.9.9.9");
    record->settings.zeb.adminPassword = "secret";
    EXPECT_NE(record->WriteConfiguration(), kSaved);
    // The linked file keeps its content, and the link itself is not replaced by a regular file.
    EXPECT_EQ(kelm::test::readFile(target), foreign);
    EXPECT_TRUE(std::filesystem::is_symlink(path("KELM.conf")));

    // Nor is the file it names created, wherever that is.
    std::filesystem::remove(path("KELM.conf"));
    std::filesystem::create_symlink(dir / "absent", path("KELM.conf"));
    EXPECT_EQ(record->loadConfiguration(), LoadResult::Unreadable);
    EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}

TEST_F(ConfigurationFileTest, SavedValuesReadBackAndAShorterValueLeavesNothingBehind)
{
    writeFile("KELM.conf", std::string(configurationTemplate()));
    record->loadConfiguration();
    record->settings.zeb.hostName = "a-long-host-name";
    record->settings.zeb.adminPassword = "s3cr&t\xE9";
    record->settings.trace.networkLogLevel = 255;
    record->settings.metering.collectorDir = "/var/lib/kelm";
    ASSERT_EQ(record->WriteConfiguration(), kSaved);
    const auto longSize = readFile("KELM.conf").size();

    record->settings.zeb.hostName = "pbx";
    ASSERT_EQ(record->WriteConfiguration(), kSaved);
    const std::string saved = readFile("KELM.conf");
    // The host name shrinks from 16 characters to 3, so the file must be 13 bytes shorter. A save
    // that wrote over the old bytes without cutting the file would leave the tail of the longer
    // text.
    EXPECT_EQ(saved.size(), longSize - 13);
    struct stat st {};
    ASSERT_EQ(::stat(path("KELM.conf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the password file was written readable by others";
    // The template ends with a separator line of '#', so the last '#' must be the final byte.
    EXPECT_EQ(saved.rfind('#'), saved.size() - 1); // ends with the last separator, no remains

    // A fresh log and service reread the saved file. The network log level is kept in the log's
    // settings, so the second log is what shows 255 came back.
    kelm::CKelmDebugLog otherLog(programDir, clock);
    kelm::CKelmService reread(programDir, otherLog, messages);
    EXPECT_EQ(reread.loadConfiguration(), LoadResult::Loaded);
    EXPECT_EQ(reread.settings.zeb.hostName, "pbx");
    EXPECT_EQ(reread.settings.zeb.adminPassword, "s3cr&t\xE9");
    EXPECT_EQ(otherLog.settings.networkLogLevel, 255);
    EXPECT_EQ(reread.settings.metering.collectorDir, "/var/lib/kelm");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ConfigurationFileTest, LevelWrittenAsMinusOneReadsAndSavesAs255)
{
    std::string text(configurationTemplate());
    // 14 is the length of "CALLLOG_LEVEL=", so "-1" is inserted right after the '='.
    writeFile("KELM.conf", text.replace(text.find("CALLLOG_LEVEL=") + 14, 0, "-1"));
    record->loadConfiguration();
    EXPECT_EQ(log->settings.calllogLevel, 255);
    ASSERT_EQ(record->WriteConfiguration(), kSaved);
    // The save writes the stored level, 255, not the text it read.
    EXPECT_NE(readFile("KELM.conf").find("\r\nCALLLOG_LEVEL=255\r\n"), std::string::npos);
}

TEST_F(ConfigurationFileTest, MissingKeysAreReportedInOrderAndTakeTheirDefaults)
{
    writeFile("KELM.conf", "# a hand-written file\r\nZEB_IP_HOSTNAME=10.0.0.7\r\nCALLLOG_UPDATE_TIMER=5\r\n"
                           "METERING_COLLECTOR_MAX_TICKET=\r\n");
    // The constructed record holds zeros; a missing key must not leave them there.
    record->loadConfiguration();
    EXPECT_EQ(record->settings.zeb.hostName, "10.0.0.7");
    EXPECT_EQ(record->settings.callLog.updateTimer, 5);
    EXPECT_EQ(record->settings.metering.maxTicket, 0); // present but empty: 0, no message
    EXPECT_EQ(record->settings.zeb.timeout, 30);
    EXPECT_EQ(record->settings.proxy.port, 8080);
    EXPECT_EQ(record->settings.metering.collectorFile, "TicketCollector");
    EXPECT_EQ(log->settings.maxSize, 1000000);

    // Three of the 20 template keys are present, leaving 17 messages in template order. Index 6 is
    // PROXY_IP_HOST_NAME because ZEB_IP_HOSTNAME, otherwise at that index, is present.
    ASSERT_EQ(messages.shown.size(), 17u);
    EXPECT_EQ(messages.shown.front(), "Error|ERROR, Please check Corvane Version in configuration files.");
    EXPECT_EQ(messages.shown[6], "Error|ERROR, Please check PROXY_IP_HOST_NAME in configuration files.");
    EXPECT_EQ(messages.shown.back(), "Error|ERROR, Please check LOG_FILES_MAX_SIZE in configuration files.");
}

TEST_F(ConfigurationFileTest, WriteReportsKeysTheTextLacksAndKeepsOtherLines)
{
    // The file holds one of the 20 keys, so the save reports the other 19, keeps the comment and
    // free-text lines, and appends no key lines.
    writeFile("KELM.conf", "# keep me\r\nZEB_TIMEOUT=9\r\nlocal note\r\n");
    record->loadConfiguration();
    messages.shown.clear();
    // A box waits for the administrator: the service must be able to load the file meanwhile.
    int heldDuringABox = 0;
    // Each shown message tries a zero-wait read-only open. A failure means the file was still held
    // while the box was up.
    messages.onShow = [&] {
        heldDuringABox += !kelm::platform::ExclusiveFile::open(
            path("KELM.conf"), kelm::platform::ExclusiveFile::Mode::ReadOnly, 0644, std::chrono::milliseconds(0));
    };
    record->settings.zeb.timeout = 12;
    ASSERT_EQ(record->WriteConfiguration(), kSaved);
    EXPECT_EQ(readFile("KELM.conf"), "# keep me\r\nZEB_TIMEOUT=12\r\nlocal note\r\n");
    EXPECT_EQ(messages.shown.size(), 19u);
    EXPECT_EQ(heldDuringABox, 0);
}

TEST_F(ConfigurationFileTest, ValuesLongerThanTheirFieldAreCut)
{
    writeFile("KELM.conf", "#\r\nZEB_IP_HOSTNAME=" + std::string(300, 'h') + "\r\nGLOBAL_LOG_FILE=" +
                               std::string(80, 'f') + "\r\nZEB_PASSWORD=" + std::string(400, 'a') +
                               "\r\nMETERING_COLLECTOR_DIR=" + std::string(1000, 'd') + "\r\n");
    record->loadConfiguration();
    // The host name keeps 19 characters, the log file name 49, the collector directory 255 and the
    // decoded password 15 bytes.
    EXPECT_EQ(record->settings.zeb.hostName, std::string(19, 'h'));
    EXPECT_EQ(log->settings.fileName, std::string(49, 'f'));
    EXPECT_EQ(record->settings.zeb.adminPassword, std::string(15, '\x66')); // "aa" decodes to 0x66
    EXPECT_EQ(record->settings.metering.collectorDir, std::string(255, 'd'));
}

TEST_F(ConfigurationFileTest, ServiceLoadOfAMissingFileRunsOnDefaultsAndSaysSo)
{
    // With no file, Initialization writes nothing into KELM.conf, takes the defaults, and logs to
    // the default LOG.txt at level 1 instead of showing a box.
    record->Initialization();
    EXPECT_EQ(readFile("KELM.conf"), "");
    EXPECT_EQ(record->settings.zeb.hostName, "unknown");
    EXPECT_EQ(record->settings.callLog.updateTimer, 10);
    EXPECT_EQ(readFile("LOG.txt"),
              "Tue Dec 09 18:31:02 2008 DEBUG[1] CKelmService::Initialization : no customer configuration data.\r\n");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ConfigurationFileTest, ServiceLoadOpensTheConfiguredTraceLogAfterReading)
{
    std::string text(configurationTemplate());
    // 16 and 17 are the lengths of the two key names with their '=', so each value goes right
    // after its separator.
    text.replace(text.find("GLOBAL_LOG_FILE=") + 16, 0, "trace.log");
    text.replace(text.find("GLOBAL_LOG_LEVEL=") + 17, 0, "4");
    writeFile("KELM.conf", text);
    writeFile("trace.log", "earlier\r\n");
    record->Initialization();
    EXPECT_EQ(readFile("trace.log"),
              "earlier\r\nTue Dec 09 18:31:02 2008 DEBUG[4] CKelmService::Initialization : get customer "
              "configuration data.\r\n");
    // The size counter starts from the 9 bytes already there and counts the new line. LOG.txt
    // never appears, so the log is opened only after the settings name trace.log.
    EXPECT_EQ(log->sizeCounter(), readFile("trace.log").size());
    EXPECT_FALSE(std::filesystem::exists(path("LOG.txt")));
}

TEST_F(ConfigurationFileTest, AFileHeldByTheOtherProgramIsNeverTakenForAnEmptyOne)
{
    writeFile("KELM.conf", std::string(configurationTemplate()));
    // The holder keeps the file open exclusively, so the service's open fails instead of reading
    // an empty text.
    auto holder = kelm::platform::ExclusiveFile::open(path("KELM.conf"), kelm::platform::ExclusiveFile::Mode::ReadOnly);
    ASSERT_TRUE(holder);

    EXPECT_EQ(record->loadConfiguration(), LoadResult::Unreadable);
    EXPECT_EQ(record->configuration.text().str(), "");
    holder.reset();
    // Because the load read nothing, the save refuses rather than writing defaults, and the file
    // stays the plain template.
    EXPECT_EQ(record->WriteConfiguration(), kelm::ConfigurationFile::SaveResult::NotWritten)
        << "a save must not put the defaults over the unread file";
    EXPECT_EQ(readFile("KELM.conf"), std::string(configurationTemplate()));
    holder = kelm::platform::ExclusiveFile::open(path("KELM.conf"), kelm::platform::ExclusiveFile::Mode::ReadOnly);

    // With the file held again, Initialization only logs that it cannot open it, and the content
    // is unchanged once the holder lets go.
    record->Initialization();
    EXPECT_NE(readFile("LOG.txt").find("DEBUG[1] CKelmService::Initialization : cannot open configuration file."),
              std::string::npos);
    holder.reset();
    EXPECT_EQ(readFile("KELM.conf"), std::string(configurationTemplate()));
}

} // namespace

namespace {

// Reopening the unnamed namespace continues the same one, so the fixture above is still visible.
// Each pass plants a stale session id to check that Initialization clears it. Names that do not
// resolve, including the empty one, are kept unchanged.
TEST_F(ConfigurationFileTest, HostResolutionKeepsAnUnresolvedNameAsItIs)
{
    const std::pair<const char*, const char*> cases[] = {
        {"127.0.0.9", "127.0.0.9"},   {"localhost", "127.0.0.1"},
        {"localhost ", "localhost "}, // a trailing space is part of the name
        {"unknown", "unknown"},       {"", ""},
    };
    for (const auto& [name, address] : cases) {
        record->settings.zeb.hostName = name;
        record->zeb.sessionId = "old session";
        record->zeb.Initialization();
        EXPECT_EQ(record->zeb.hostAddress, address) << '"' << name << '"';
        EXPECT_TRUE(record->zeb.sessionId.empty());
    }
}

} // namespace
