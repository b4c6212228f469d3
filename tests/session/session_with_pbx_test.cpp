// The session client and the probe against the simulated PBX, each test in a network namespace
// of its own (the PBX's fixed ports).
#include "../config/record_fixture.h"
#include "shared/target_probe.h"
#include "tests/pbxsim/pbxsim_harness.h"
#include "tests/support/wait_until.h"

#include <csignal>
#include <thread>

namespace {

using namespace std::chrono_literals;
using kelm::test::RunningPbx;

// Each test gets a session object aimed at the loopback PBX with the password that PBX accepts, a
// one-second time-out and every log level at 4, so the checks can find trace lines of levels 3 and
// 4 in LOG.txt.
class SessionWithPbxTest : public kelm::testing::RecordFixture {
protected:
    void SetUp() override
    {
        RecordFixture::SetUp();
        log->settings.zebLogLevel = log->settings.calllogLevel = log->settings.globalLogLevel =
            log->settings.networkLogLevel = 4;
        record->settings.zeb.hostName = "127.0.0.1";
        record->settings.proxy.host = "unknown";
        // The refusal table shows the simulated PBX takes "secret": with it login returns 1, with
        // "wrong" it returns 0.
        record->settings.zeb.adminPassword = "secret";
        record->settings.zeb.timeout = 1;
        // Reads the settings set just above, which is why the last test calls it again after
        // moving the host name to 127.0.0.2.
        zeb().Initialization();
    }
    kelm::CKelmZebObject& zeb() { return record->zeb; }
    // The text must end a line of LOG.txt, whose lines end in CR LF, so a line that goes on past
    // the text does not count.
    bool traced(const std::string& line) const { return readFile("LOG.txt").find(line + "\r\n") != std::string::npos; }
    // Keeps only the return of ZebGetCalllog: the tables expect the number of calls, 0 for none
    // and -1 when the answer is refused or not used.
    int fetch()
    {
        std::vector<kelm::CallLogEntry> calls;
        return zeb().ZebGetCalllog(calls);
    }
};

TEST_F(SessionWithPbxTest, LoginFetchAndLogout)
{
    RunningPbx pbx({"--initial-calls", "4"});
    ASSERT_EQ(zeb().ZebLogin(), 1);
    EXPECT_TRUE(traced("ZEB[4] CKelmZebObject::ZebLogin : OK."));
    // The PBX writes the session it issued, so this ties the id the client stored to the one the
    // PBX handed out.
    EXPECT_TRUE(pbx.saw(" login session=" + zeb().sessionId));

    std::vector<kelm::CallLogEntry> calls;
    ASSERT_EQ(zeb().ZebGetCalllog(calls), 4);
    ASSERT_EQ(calls.size(), 4u);
    const auto journal = pbx.journal();
    ASSERT_EQ(journal.size(), 4u);
    // The journal lists calls in the order the PBX made them, while the client gives them newest
    // first, so the first call matches the journal's last.
    EXPECT_EQ(calls[0].texts.dirNumber, journal.back().dirNumber.value()) << "newest first";
    const std::string trace = readFile("LOG.txt");
    EXPECT_TRUE(traced("CALLLOG[3] CKelmZebObject::ZebGetCalllog total:4"));
    EXPECT_NE(trace.find(" transfer\r\n"), std::string::npos); // every fourth made-up call
    EXPECT_NE(trace.find(" normal\r\n"), std::string::npos);
    EXPECT_TRUE(traced("CALLLOG[4] CKelmZebObject::ZebGetCalllog."));

    zeb().ZebLogout();
    EXPECT_TRUE(zeb().sessionId.empty());
    EXPECT_TRUE(traced("ZEB[4] CKelmZebObject::ZebLogout."));
    EXPECT_TRUE(pbx.saw(" logout session="));
}

// Each case starts its own PBX and logs in with its password, then fetches with the call-log level
// at 1, so only level-1 lines, the refusals, are traced; a case without a line expects none at
// all. For example, "fewer than its total" serves 5 calls but reports 5 + 2 = 7, which the fetch
// refuses with -1.
TEST_F(SessionWithPbxTest, RefusalsAndAnswersThatAreNoCallLog)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* password;
        bool expire;
        int login;
        int fetch;
        const char* line; // the trace line the fetch must write, or nothing at CALLLOG level 1
    };
    const Case cases[] = {
        {"wrong password: the old session is kept and refused",
         {},
         "wrong",
         false,
         0,
         -1,
         "CALLLOG[1] CKelmZebObject::ZebGetCalllog : Bad session ID"},
        {"session expired",
         {"--initial-calls", "2"},
         "secret",
         true,
         1,
         -1,
         "CALLLOG[1] CKelmZebObject::ZebGetCalllog : Bad session ID"},
        {"status 1", {"--initial-calls", "2", "--calllog-status", "1"}, "secret", false, 1, -1, nullptr},
        {"no calls", {}, "secret", false, 1, 0, nullptr},
        {"more than asked for",
         {"--initial-calls", "250", "--answer-calls", "250"},
         "secret",
         false,
         1,
         -1,
         "CALLLOG[1] CKelmZebObject::ZebGetCalllog : total:250, more calls than asked for, answer not used"},
        {"fewer than its total",
         {"--initial-calls", "5", "--total-excess", "2"},
         "secret",
         false,
         1,
         -1,
         "CALLLOG[1] CKelmZebObject::ZebGetCalllog : total:7, but fewer calls in the answer, answer not used"},
    };
    for (const auto& c : cases) {
        // Without this, a line from an earlier case could satisfy a later case's check.
        std::filesystem::remove(path("LOG.txt"));
        RunningPbx pbx(c.options);
        record->settings.zeb.adminPassword = c.password;
        // A marker set before login: a refused login must leave it as is, and the fetch then sends
        // this stale id, which the PBX refuses as a bad session.
        zeb().sessionId = "none";
        EXPECT_EQ(zeb().ZebLogin(), c.login) << c.name;
        if (!c.login) {
            EXPECT_EQ(zeb().sessionId, "none") << c.name;
        }
        // Makes the PBX drop the session just granted, so a fetch after a good login is refused
        // the same way as after a wrong password.
        if (c.expire)
            pbx.control(SIGUSR1, "expire");
        log->settings.calllogLevel = 1;
        EXPECT_EQ(fetch(), c.fetch) << c.name;
        log->settings.calllogLevel = 4;
        const std::string trace = readFile("LOG.txt");
        if (c.line) {
            EXPECT_NE(trace.find(c.line), std::string::npos) << c.name << "\n" << trace;
        } else {
            EXPECT_EQ(trace.find("CALLLOG[1]"), std::string::npos) << c.name << "\n" << trace;
        }
    }
}

TEST_F(SessionWithPbxTest, UsersAndReleaseForTheConnectionTest)
{
    RunningPbx pbx({"--users", "150", "--release", "R7.1 \xE9t\xE9"});
    ASSERT_EQ(zeb().ZebLogin(), 1);
    EXPECT_EQ(zeb().ZebGetUsers(), 150);
    const std::string trace = readFile("LOG.txt");
    std::size_t users = 0;
    for (auto p = trace.find("ZEB[3] FirstName["); p != std::string::npos; p = trace.find("ZEB[3] FirstName[", p + 1))
        ++users;
    // All 150 users are returned, yet only 100 of them are traced.
    EXPECT_EQ(users, 100u);

    EXPECT_TRUE(zeb().ZebGetZEBGlobal(record->settings.versions.corvane));
    EXPECT_EQ(record->settings.versions.corvane, "R7.1 \xE9t\xE9");
    EXPECT_TRUE(traced("ZEB[3] ZEB release: R7.1 \xE9t\xE9"));
    EXPECT_EQ(fetch(), 0) << "the XmlAdmin service works again afterwards";
}

TEST_F(SessionWithPbxTest, ProbeOfThePbx)
{
    {
        // The inner scope stops this PBX before the silent one takes the same ports.
        RunningPbx pbx({});
        EXPECT_EQ(kelm::TestTargetIP(zeb().hostAddress.view(), 1, *log), 1);
        EXPECT_TRUE(pbx.saw(" probe from=127.0.0.1:10000 port=8888"));
    }
    RunningPbx silent({"--no-udp-answer"});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kelm::TestTargetIP(zeb().hostAddress.view(), 1, *log), 0);
    // With no UDP answer the probe gives 0 only after waiting its full second; 999 ms leaves room
    // for clock rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 999ms);
}

// The window may close just as the login's connection is made: the request then goes to a
// connection shut down under it, which must fail the exchange, not end the program with SIGPIPE.
TEST_F(SessionWithPbxTest, AnExchangeShutDownAsItsConnectionIsMadeFailsQuietly)
{
    RunningPbx pbx({});
    // The replacement below must convert to a plain function pointer, so it cannot capture; these
    // statics carry the proxy and the original opener into it.
    static kelm::XmlAdminServiceSoap* proxy;
    static SOAP_SOCKET (*connect)(struct soap*, const char*, const char*, int);
    proxy = &zeb().adminService;
    connect = proxy->soap->fopen;
    proxy->soap->fopen = [](struct soap* soap, const char* endpoint, const char* host, int port) {
        const SOAP_SOCKET socket = connect(soap, endpoint, host, port);
        // Aborts once the connection exists but before the request is written, the window
        // described above.
        proxy->abortExchanges();
        return socket;
    };
    EXPECT_EQ(zeb().ZebLogin(), 0);
    // 0ms checks the PBX's output as it stands, without waiting: no login request reached it.
    EXPECT_FALSE(pbx.saw(" login session=", 0ms));
}

// A window that closes stops waiting for the PBX: neither the exchange in progress nor a later one
// waits out its time-outs, until exchanges are allowed again.
TEST_F(SessionWithPbxTest, AbortedExchangesEndAtOnceUntilAllowedAgain)
{
    const auto holds = [](const RunningPbx& pbx) {
        const std::string output = pbx.output();
        std::size_t count = 0;
        for (auto p = output.find(" hold peer="); p != std::string::npos; p = output.find(" hold peer=", p + 1))
            ++count;
        return count;
    };
    RunningPbx hanging({"--http-hang"});
    // Thirty seconds, so only the abort, not a time-out, can end the exchange inside atOnce.
    record->settings.zeb.timeout = 30;
    // Well under the thirty seconds that an exchange waits for the hanging PBX.
    const auto atOnce = 15s;
    // Waits until the PBX holds the login's connection, then aborts from this thread while the
    // main one is blocked in ZebLogin.
    std::thread closer([&] {
        EXPECT_TRUE(hanging.saw(" hold peer="));
        zeb().abortExchanges();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(zeb().ZebLogin(), 0);
    closer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, atOnce);

    const auto again = std::chrono::steady_clock::now();
    // No allowExchanges in between, so this login must fail at once too.
    EXPECT_EQ(zeb().ZebLogin(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - again, atOnce);
    EXPECT_TRUE(hanging.saw(" release peer="));
    // A single hold shows the second login never opened a connection.
    EXPECT_EQ(holds(hanging), 1u) << "no connection once aborted";

    // A second address, so this PBX can run while the hanging one still holds 127.0.0.1.
    RunningPbx answering({}, "127.0.0.2");
    record->settings.zeb.hostName = "127.0.0.2";
    zeb().Initialization();
    // Exchanges stay aborted until this call; the login then succeeds against the answering PBX.
    zeb().allowExchanges();
    EXPECT_EQ(zeb().ZebLogin(), 1);
}

} // namespace
