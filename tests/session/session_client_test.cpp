// The session client against canned PBX answers. The canned server stands as the HTTP proxy, so
// every request reaches it whatever the PBX's address, and the proxy path is exercised too.
#include "../config/record_fixture.h"
#include "tests/soap/soap_test_support.h"

#include <chrono>

namespace {

namespace fs = std::filesystem;
using kelm::test::answerEnvelope;
using kelm::test::CannedHttpServer;
using kelm::test::httpAnswer;

// Wraps part in the operation's Response element inside a SOAP envelope and an HTTP answer, the
// shape of every canned reply here.
std::string response(const std::string& operation, const std::string& part)
{
    return httpAnswer(
        answerEnvelope("<kelm1:" + operation + "Response>" + part + "</kelm1:" + operation + "Response>"));
}

// Only the code varies; the label is always "x".
std::string status(int code)
{
    return "<status><code>" + std::to_string(code) + "</code><label>x</label></status>";
}

std::string loginAnswer(int code, const std::string& session)
{
    return response("loginAdmin",
                    "<loginResult>" + status(code) + "<sessionId>" + session + "</sessionId></loginResult>");
}

struct Call {
    // Raw XML placed inside <itemId>, so a test can set timeId and diffId separately.
    std::string itemId; // the <itemId> content, or "" for none
    std::string dir, initialDest, corr;
};

// An empty itemId leaves out <itemId>; an initialDest of "-" leaves out that element, while ""
// gives an empty one. The array size attribute comes from calls.size(), separately from total, so
// an answer can claim more or fewer calls than it carries.
std::string callLogAnswer(int total, const std::vector<Call>& calls, int code = 0)
{
    std::string items;
    for (const auto& c : calls) {
        items += "<item>" + (c.itemId.empty() ? "" : "<itemId>" + c.itemId + "</itemId>") + "<dirNumber>" + c.dir +
                 "</dirNumber><corrNumber>" + c.corr + "</corrNumber>" +
                 (c.initialDest == "-" ? "" : "<initialDest>" + c.initialDest + "</initialDest>") +
                 "<dateOfBegin>b</dateOfBegin><dateOfEnd>e</dateOfEnd></item>";
    }
    return response("getLocalCallLog", "<result>" + status(code) + "<total>" + std::to_string(total) +
                                           "</total><content xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType="
                                           "\"kelm2:LocalCallLogElt[" +
                                           std::to_string(calls.size()) + "]\">" + items + "</content></result>");
}

class SessionClientTest : public kelm::testing::RecordFixture {
protected:
    void SetUp() override
    {
        RecordFixture::SetUp();
        // Level 4 in each category, so both the level-3 detail lines and the level-4 completion
        // lines are written.
        log->settings.zebLogLevel = log->settings.calllogLevel = log->settings.globalLogLevel = 4;
        zeb().hostAddress = "127.0.0.77"; // never contacted: the proxy is
        record->settings.proxy.host = "127.0.0.1";
        record->settings.proxy.port = server.port();
        record->settings.proxy.user = "user";
        record->settings.proxy.password = "";
        // The password holds '&' and a non-ASCII byte, so the login request must show them as the
        // entities &amp; and &#233;.
        record->settings.zeb.adminPassword = "s&cr\xE9t";
        // A one-second timeout keeps the silent-server cases short; the login test bounds each
        // attempt at 5 s.
        record->settings.zeb.timeout = 1;
    }
    kelm::CKelmZebObject& zeb() { return record->zeb; }
    std::string trace() const { return readFile("LOG.txt"); }
    // Requires the CR-LF that ends each trace line, so a line that only begins with the expected
    // text does not count; the text may follow a timestamp.
    bool traced(const std::string& line) const { return trace().find(line + "\r\n") != std::string::npos; }

    CannedHttpServer server;
};

TEST_F(SessionClientTest, LoginSendsTheAdministratorThroughTheProxyAndKeepsTheSession)
{
    server.enqueue(loginAnswer(0, "S-1"));
    // 1 means the login succeeded and the returned session was kept.
    EXPECT_EQ(zeb().ZebLogin(), 1);
    EXPECT_EQ(zeb().sessionId, "S-1");
    EXPECT_TRUE(traced("ZEB[4] CKelmZebObject::ZebLogin : OK."));
    const std::string request = server.requests().at(0);
    // rfind(..., 0) == 0 checks the request starts with this line: through a proxy, the request
    // line carries the absolute URI with the PBX's address and port.
    EXPECT_EQ(request.rfind("POST http://127.0.0.77:8894/services/XmlAdmin HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nProxy-Authorization: Basic dXNlcjo=\r\n"), std::string::npos); // "user:"
    EXPECT_NE(request.find("<loginName>administrator</loginName><password>s&amp;cr&#233;t</password>"),
              std::string::npos);

    // A refusal, a fault and silence keep the earlier session.
    server.enqueue(loginAnswer(1, "S-2"));
    server.enqueue(httpAnswer(answerEnvelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                                             "<faultstring>no</faultstring></SOAP-ENV:Fault>"),
                              "500 Internal Server Error"));
    // The three queued answers are taken in order by the three logins below: a refusal with code
    // 1, a SOAP fault under HTTP 500, then no answer at all.
    server.enqueue(CannedHttpServer::kSilence);
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(zeb().ZebLogin(), 0) << i;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "bounded wait";
    }
    EXPECT_EQ(zeb().sessionId, "S-1");
    std::size_t errors = 0;
    // Each failed login writes exactly one level-2 error line, so three failures give a count of
    // 3.
    for (auto p = trace().find("ZEB[2] CKelmZebObject::ZebLogin : ERROR."); p != std::string::npos;
         p = trace().find("ZEB[2] CKelmZebObject::ZebLogin : ERROR.", p + 1))
        ++errors;
    EXPECT_EQ(errors, 3u);
}

TEST_F(SessionClientTest, LogoutEmptiesTheSessionEvenWithoutAnAnswer)
{
    zeb().sessionId = "S-9";
    server.enqueue(CannedHttpServer::kSilence);
    // The server stays silent, yet the session is emptied, and the request below still carried the
    // old session ID.
    zeb().ZebLogout();
    EXPECT_TRUE(zeb().sessionId.empty());
    EXPECT_TRUE(traced("ZEB[4] CKelmZebObject::ZebLogout."));
    EXPECT_NE(server.requests().at(0).find("<sessionId>S-9</sessionId>"), std::string::npos);
}

TEST_F(SessionClientTest, EachFetchedCallIsTracedWithItsLow32BitsAndItsKind)
{
    zeb().sessionId = "S-1";
    // The diffIds in the first, second and fourth items need more than 32 bits or are negative,
    // and the trace shows their low 32 bits as signed: 2^32+1 gives 1, 2^31 gives -2147483648, -5
    // stays -5, and the call without an ID gives 0. In these four calls the kind is "normal"
    // exactly where initialDest equals corr, with a missing initialDest reading as empty.
    server.enqueue(
        callLogAnswer(4, {
                             {"<timeId>1</timeId><diffId>4294967297</diffId>", "201", "300", "300"}, // 2^32 + 1
                             {"<timeId>2</timeId><diffId>2147483648</diffId>", "202", "", "0612"},   // 2^31
                             {"", "203", "-", ""}, // no item ID, no initialDest
                             {"<timeId>4</timeId><diffId>-5</diffId>", "20\xC3\xA9", "301", "302"},
                         }));
    std::vector<kelm::CallLogEntry> calls;
    EXPECT_EQ(zeb().ZebGetCalllog(calls), 4);
    ASSERT_EQ(calls.size(), 4u);
    // A null alist means the SOAP message storage was freed after the calls were copied out.
    EXPECT_EQ(zeb().adminService.soap->alist, nullptr) << "the caller owns the calls, not the message storage";
    // The two-byte UTF-8 é arrives as the single byte E9, as the fourth call's trace line also
    // shows.
    EXPECT_EQ(calls[3].texts.dirNumber.size(), 3u); // é is one byte
    EXPECT_TRUE(traced("CALLLOG[3] CKelmZebObject::ZebGetCalllog total:4"));
    EXPECT_TRUE(traced("CALLLOG[3] 1 b e 201->300->300 normal"));
    EXPECT_TRUE(traced("CALLLOG[3] -2147483648 b e 202->->0612 transfer"));
    EXPECT_TRUE(traced("CALLLOG[3] 0 b e 203->-> normal"));
    EXPECT_TRUE(traced("CALLLOG[3] -5 b e 20\xE9->301->302 transfer"));
    EXPECT_TRUE(traced("CALLLOG[4] CKelmZebObject::ZebGetCalllog."));
    const std::string request = server.requests().at(0);
    // The request asks for the last 200 calls, which is why a total of 201 is refused below.
    EXPECT_NE(request.find("<invoke><sessionId>S-1</sessionId><nbItemFromEnd>200</nbItemFromEnd></invoke>"),
              std::string::npos);
}

TEST_F(SessionClientTest, AnswersThatAreNoUsableCallLog)
{
    struct Case {
        const char* name;
        std::string answer;
        int result;
        const char* line; // traced at CALLLOG level 1, or nothing
    };
    const std::vector<Call> two = {{"<timeId>1</timeId><diffId>1</diffId>", "1", "2", "2"},
                                   {"<timeId>2</timeId><diffId>2</diffId>", "1", "2", "2"}};
    // Every failing answer gives -1; only a total of 0 gives 0. A missing content list is reported
    // as fewer calls than the total, and a 404 or a plain non-zero status writes no level-1 line.
    const Case cases[] = {
        {"total 0", callLogAnswer(0, {}), 0, nullptr},
        {"bad session", callLogAnswer(2, two, 55), -1, "CKelmZebObject::ZebGetCalllog : Bad session ID"},
        {"other status", callLogAnswer(2, two, 1), -1, nullptr},
        {"no status", response("getLocalCallLog", "<result><total>1</total></result>"), -1,
         "CKelmZebObject::ZebGetCalllog : answer without status"},
        {"more than asked for", callLogAnswer(201, two), -1,
         "CKelmZebObject::ZebGetCalllog : total:201, more calls than asked for, answer not used"},
        {"fewer than its total", callLogAnswer(3, two), -1,
         "CKelmZebObject::ZebGetCalllog : total:3, but fewer calls in the answer, answer not used"},
        {"no content", response("getLocalCallLog", "<result>" + status(0) + "<total>1</total></result>"), -1,
         "CKelmZebObject::ZebGetCalllog : total:1, but fewer calls in the answer, answer not used"},
        {"HTTP 404", httpAnswer("", "404 Not Found"), -1, nullptr},
    };
    zeb().sessionId = "S-1";
    for (const auto& c : cases) {
        // The trace file is removed for each case, so the whole log can be compared with the one
        // expected line.
        fs::remove(path("LOG.txt"));
        server.enqueue(c.answer);
        // The vector starts with one element to show that every outcome, failures included, leaves
        // it empty.
        std::vector<kelm::CallLogEntry> calls(1);
        EXPECT_EQ(zeb().ZebGetCalllog(calls), c.result) << c.name;
        EXPECT_TRUE(calls.empty()) << c.name;
        EXPECT_EQ(zeb().adminService.soap->alist, nullptr) << c.name << ": answer not released";
        EXPECT_EQ(trace(), c.line ? "Tue Dec 09 18:31:02 2008 CALLLOG[1] " + std::string(c.line) + "\r\n" : "")
            << c.name;
        // Even the bad-session status leaves the session ID as it was.
        EXPECT_EQ(zeb().sessionId, "S-1") << c.name;
    }
}

TEST_F(SessionClientTest, UserTraceStopsAtOneHundred)
{
    std::string users;
    // 120 users are served under a total of 150. User 1 has no lines and so traces Line[], and
    // only users 0 to 99 are traced.
    for (int i = 0; i < 120; ++i) {
        const std::string n = std::to_string(i);
        users += "<item><name>N" + n + "</name><firstName>F" + n + "</firstName><loginName>L" + n +
                 "</loginName><password/><mainNumber>" + n + "</mainNumber><tsaId>0</tsaId><pwdStatus>ok</pwdStatus>" +
                 (i == 1 ? std::string() : "<lines><item><dirNumber>D" + n + "</dirNumber></item></lines>") + "</item>";
    }
    server.enqueue(
        response("getUsers", "<result>" + status(0) + "<total>150</total><users>" + users + "</users></result>"));
    // The returned count is the answer's total, not the number of items served or traced.
    EXPECT_EQ(zeb().ZebGetUsers(), 150);
    EXPECT_TRUE(traced("DEBUG[3] CKelmZebObject::ZebGetUsers total:150"));
    EXPECT_TRUE(traced("ZEB[3] FirstName[F0] SurName[N0] Number[0] LoginName[L0] Line[D0]"));
    EXPECT_TRUE(traced("ZEB[3] FirstName[F1] SurName[N1] Number[1] LoginName[L1] Line[]"));
    EXPECT_TRUE(traced("ZEB[3] FirstName[F99] SurName[N99] Number[99] LoginName[L99] Line[D99]"));
    EXPECT_FALSE(traced("ZEB[3] FirstName[F100] SurName[N100] Number[100] LoginName[L100] Line[D100]"));
    EXPECT_TRUE(traced("ZEB[4] CKelmZebObject::ZebGetUsers."));
    EXPECT_NE(server.requests().at(0).find("<index>0</index><nbItems>100</nbItems>"), std::string::npos);
}

TEST_F(SessionClientTest, ReleaseComesThroughTheXmlZebServiceAndTheAdminTableReturns)
{
    const std::string& zebDeclarations = kelm::test::kXmlZebDeclarations;
    // The release text is 211 characters, "R5.2 build " plus 200 digits, and is kept cut to 127
    // characters.
    server.enqueue(httpAnswer(kelm::test::kUtf8Declaration + "<SOAP-ENV:Envelope" + zebDeclarations +
                              "><SOAP-ENV:Body><kelm1:getZEBGlobalPropertiesResponse><result>" + status(0) +
                              "<zebGlobalProperties><zeb_release>R5.2 build " + std::string(200, '7') +
                              "</zeb_release></zebGlobalProperties></result></kelm1:getZEBGlobalPropertiesResponse>"
                              "</SOAP-ENV:Body></SOAP-ENV:Envelope>"));
    // A login after the XmlZeb call must go back to the XmlAdmin service, which the second
    // request's declarations confirm.
    server.enqueue(loginAnswer(0, "S-3"));
    EXPECT_TRUE(zeb().ZebGetZEBGlobal(record->settings.versions.corvane));
    EXPECT_EQ(record->settings.versions.corvane.size(), 127u);
    EXPECT_EQ(record->settings.versions.corvane.view().substr(0, 12), "R5.2 build 7");
    EXPECT_TRUE(traced("ZEB[3] ZEB release: " + std::string(record->settings.versions.corvane.view())));
    EXPECT_TRUE(traced("ZEB[4] CKelmZebObject::ZebGetZEBGlobal."));
    EXPECT_EQ(zeb().ZebLogin(), 1);

    const auto requests = server.requests();
    EXPECT_NE(requests.at(0).find("POST http://127.0.0.77:8894/services/XmlZeb HTTP/1.1"), std::string::npos);
    EXPECT_NE(requests.at(0).find(zebDeclarations), std::string::npos);
    EXPECT_NE(requests.at(0).find("SOAPAction: \"privateZeb\""), std::string::npos);
    EXPECT_NE(requests.at(1).find(kelm::test::kXmlAdminDeclarations), std::string::npos);
}

TEST_F(SessionClientTest, NoProxyWhenNoneIsConfigured)
{
    // A proxy set before is taken away again: requests must not go to a host named "unknown".
    for (const char* none : {"unknown", ""}) {
        record->settings.proxy.host = "127.0.0.1";
        zeb().ZebSetProxy();
        ASSERT_STREQ(zeb().adminService.soap->proxy_host, "127.0.0.1");
        record->settings.proxy.host = none;
        zeb().ZebSetProxy();
        EXPECT_EQ(zeb().adminService.soap->proxy_host, nullptr) << none;
    }
    record->settings.proxy.host = "UNKNOWN"; // only the exact word means none
    zeb().ZebSetProxy();
    EXPECT_STREQ(zeb().adminService.soap->proxy_host, "UNKNOWN");
}

} // namespace
