// Hostile or broken peers: every request ends, and an answer can make the context read and
// allocate only so much.

#include "shared/soap/wire_profile.h"
#include "tests/soap/soap_test_support.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using kelm::XmlAdminServiceSoap;
using kelm::test::answerEnvelope;
using kelm::test::httpAnswer;
using kelm::test::ProxyOnLoopback;
using Clock = std::chrono::steady_clock;

// Elapsed time as fractional seconds, for comparing with the time-out bounds below.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// With the context freed and nulled, a call must return without touching the network: logoutAdmin
// gives kNoContext and leaves the caller's pointer alone, and getLocalCallLog is expected to give
// 16.
TEST(ProxyContext, WithoutContextNothingIsSentAndTheSlotIsUntouched)
{
    XmlAdminServiceSoap proxy;
    soap_free(proxy.soap);
    proxy.soap = nullptr;
    kelm2__VroStatus sentinel;
    // Points at a sentinel, so any write to the slot would show as a changed pointer.
    kelm2__VroStatus* slot = &sentinel;
    EXPECT_EQ(proxy.logoutAdmin("S", slot), XmlAdminServiceSoap::kNoContext);
    EXPECT_EQ(slot, &sentinel);
    kelm2__LocalCallLogResult* result = nullptr;
    EXPECT_EQ(proxy.getLocalCallLog(nullptr, result), 16);
}

// Connecting is refused, so the call fails before any request is sent and the slot keeps the
// sentinel.
TEST(ProxyContext, FailureBeforeSendingLeavesTheSlot)
{
    // A loopback port with nobody listening.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the kernel pick a free port; getsockname reads which one, and closing the socket
    // leaves it with nobody listening.
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(probe);
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/services/XmlAdmin";

    XmlAdminServiceSoap proxy;
    // The proxy keeps this pointer, so endpoint must live until the call is done.
    proxy.soap_endpoint = endpoint.c_str();
    kelm2__VroStatus sentinel;
    kelm2__VroStatus* slot = &sentinel;
    EXPECT_NE(proxy.logoutAdmin("S", slot), 0);
    EXPECT_EQ(slot, &sentinel);
}

// gSOAP reads a zero time-out as none and a negative one as microseconds; setTimeouts keeps each
// within 1 to 300 seconds, so 0 and -5 become 1 and 1000 becomes 300, the third value setting both
// receive and transfer.
TEST(ProxyContext, TimeoutsAreClampedToWhatTheRunTimeReadsAsSeconds)
{
    XmlAdminServiceSoap proxy;
    // A fresh proxy starts with the default receive time-out.
    EXPECT_EQ(proxy.soap->recv_timeout, XmlAdminServiceSoap::kDefaultTimeoutSeconds);
    proxy.setTimeouts(0, -5, 1000);
    EXPECT_EQ(proxy.soap->connect_timeout, 1);
    EXPECT_EQ(proxy.soap->send_timeout, 1);
    EXPECT_EQ(proxy.soap->recv_timeout, 300);
    EXPECT_EQ(proxy.soap->transfer_timeout, 300);
}

TEST(HostilePeer, SilentPeerTimesOut)
{
    ProxyOnLoopback peer;
    peer.proxy.setTimeouts(1, 1, 1);
    // The server accepts and never answers, so only the one-second receive time-out can end the
    // call.
    peer.server.enqueue(kelm::test::CannedHttpServer::kSilence);
    kelm2__VroStatus* status = nullptr;
    const auto start = Clock::now();
    EXPECT_NE(peer.proxy.logoutAdmin("S", status), 0);
    EXPECT_EQ(status, nullptr);
    EXPECT_LT(secondsSince(start), 3.0);
}

// The answer's length makes the trickle last seconds, so ending in under 4 seconds means the
// one-second transfer time-out cut it off.
TEST(HostilePeer, TricklingPeerIsCutOffByTheTransferTimeout)
{
    ProxyOnLoopback peer;
    peer.proxy.setTimeouts(1, 1, 1);
    // A valid answer, one byte every 20 ms: no single wait stalls, the whole takes seconds.
    peer.server.enqueue(httpAnswer(answerEnvelope("<kelm1:logoutAdminResponse><status><code>0</code></status>"
                                                  "</kelm1:logoutAdminResponse>")),
                        std::chrono::milliseconds(20));
    kelm2__VroStatus* status = nullptr;
    const auto start = Clock::now();
    EXPECT_NE(peer.proxy.logoutAdmin("S", status), 0);
    EXPECT_EQ(status, nullptr);
    EXPECT_LT(secondsSince(start), 4.0);
}

// One table row: a raw HTTP answer to getUsers and the status it must give, 0 meaning a result is
// expected.
struct BoundCase {
    const char* name;
    std::string answer;
    int status;
};

class AnswerBounds : public ::testing::TestWithParam<BoundCase> {};

// Each user's lines array declares linesCount items and holds none, so only the declared counts
// weigh on the budget: 2 users at 75000 pass and 3 fail with SOAP_OCCURS.
std::string usersWithLines(int users, const std::string& linesCount)
{
    std::string items;
    for (int i = 0; i < users; ++i)
        items += "<i><lines SOAP-ENC:arrayType=\"kelm2:Line[" + linesCount + "]\"/></i>";
    return httpAnswer(answerEnvelope("<kelm1:getUsersResponse><result><users>" + items +
                                     "</users></result></kelm1:getUsersResponse>"));
}

// The <n> elements are unknown members of result and are skipped, so 40000 levels must be passed
// over and total still read.
std::string nested(int depth)
{
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<n>";
        close += "</n>";
    }
    return httpAnswer(answerEnvelope("<kelm1:getUsersResponse><result>" + open + close +
                                     "<total>1</total></result></kelm1:getUsersResponse>"));
}

// Users in an array without a count: each empty item costs the context memory of its own.
std::string usersWithoutCount(std::size_t users)
{
    std::string items;
    // Each "<i/>" is four bytes.
    items.reserve(users * 4);
    for (std::size_t i = 0; i < users; ++i)
        items += "<i/>";
    return httpAnswer(answerEnvelope("<kelm1:getUsersResponse><result><users>" + items +
                                     "</users></result></kelm1:getUsersResponse>"));
}

// Users whose names all refer to one text of `textBytes` bytes, written once after the response.
std::string usersSharingAName(int users, std::size_t textBytes)
{
    std::string items;
    // Every name is a reference to the one text after the response, so each user costs a copy of
    // textBytes.
    for (int i = 0; i < users; ++i)
        items += "<i><name href=\"#n\"/></i>";
    return httpAnswer(answerEnvelope(
        "<kelm1:getUsersResponse><result><users SOAP-ENC:arrayType=\"kelm2:User[" + std::to_string(users) + "]\">" +
        items + "</users></result></kelm1:getUsersResponse><v id=\"n\">" + std::string(textBytes, 'n') + "</v>"));
}

constexpr std::size_t kSharedText = 64 * 1024;
// How many 64 KiB copies fit in one message's copy budget; one more must fail with SOAP_EOM.
constexpr int kCopiesInBudget = static_cast<int>(kelm::pbx_soap::kMaxCopiedBytesPerMessage / kSharedText);

TEST_P(AnswerBounds, FailCleanlyBeyondTheBound)
{
    ProxyOnLoopback peer;
    peer.server.enqueue(GetParam().answer);
    kelm2__UsersResult* result = nullptr;
    const int status = peer.proxy.getUsers(nullptr, result);
    // On failure the slot must also stay null, not just the status match.
    if (GetParam().status == 0) {
        EXPECT_EQ(status, 0);
        EXPECT_NE(result, nullptr);
    } else {
        EXPECT_EQ(status, GetParam().status);
        EXPECT_EQ(result, nullptr);
    }
    peer.release();
}

// Each bound is tried at a value that passes and one past it: half of kMaxTagsPerMessage empty
// items read, the full count fails with SOAP_EOM, and a label of kMaxMessageBytes bytes pushes the
// body past the size, failing with SOAP_EOF.
INSTANTIATE_TEST_SUITE_P(
    Table, AnswerBounds,
    ::testing::Values(
        BoundCase{"DeclaredCountsWithinTheMessageBudget", usersWithLines(2, "75000"), 0},
        BoundCase{"DeclaredCountsBeyondTheMessageBudget", usersWithLines(3, "75000"), SOAP_OCCURS},
        BoundCase{"DeepNestingInSkippedContentEndsCleanly", nested(40000), 0},
        BoundCase{"ItemsWithoutCountWithinTheTags", usersWithoutCount(kelm::pbx_soap::kMaxTagsPerMessage / 2), 0},
        BoundCase{"ItemsWithoutCountBeyondTheTags", usersWithoutCount(kelm::pbx_soap::kMaxTagsPerMessage), SOAP_EOM},
        BoundCase{"BodyBeyondTheSize",
                  httpAnswer(answerEnvelope("<kelm1:getUsersResponse><result><status><label>" +
                                            std::string(kelm::pbx_soap::kMaxMessageBytes, 'x') +
                                            "</label></status></result></kelm1:getUsersResponse>")),
                  SOAP_EOF},
        // An error answer's body is allocated whole as declared, before it is read.
        BoundCase{"ErrorAnswerDeclaringAHugeBody",
                  "HTTP/1.1 404 Not Found\r\nContent-Type: text/xml; charset=utf-8\r\n"
                  "Content-Length: 541111111111111118\r\nConnection: close\r\n\r\n<x/>",
                  SOAP_EOF},
        BoundCase{"DeclaredLengthBeyondTheSize",
                  "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                      std::to_string(kelm::pbx_soap::kMaxMessageBytes + 1) + "\r\nConnection: close\r\n\r\n<x/>",
                  SOAP_EOF},
        BoundCase{"DeclaredLengthThatIsNoNumber",
                  "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/xml; charset=utf-8\r\n"
                  "Content-Length: -1\r\nConnection: close\r\n\r\n<x/>",
                  SOAP_EOF},
        BoundCase{"SharedTextCopiesWithinTheBudget", usersSharingAName(kCopiesInBudget, kSharedText), 0},
        BoundCase{"SharedTextCopiesBeyondTheBudget", usersSharingAName(kCopiesInBudget + 1, kSharedText), SOAP_EOM}),
    [](const ::testing::TestParamInfo<BoundCase>& param) { return std::string(param.param.name); });

// Three users refer to one five-byte text, and each must end up with its own "nnnnn".
TEST(AnswerBounds, SharedTextIsCopiedToEveryReference)
{
    ProxyOnLoopback peer;
    peer.server.enqueue(usersSharingAName(3, 5));
    kelm2__UsersResult* result = nullptr;
    ASSERT_EQ(peer.proxy.getUsers(nullptr, result), 0);
    ASSERT_TRUE(result != nullptr && result->users != nullptr);
    ASSERT_EQ(result->users->__size, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(result->users->__ptr[i]->name, "nnnnn") << "user " << i;
    peer.release();
}

// Six messages, each at its budget's edge, all pass on one proxy, so what one message uses is not
// carried into the next.
TEST(AnswerBounds, BudgetIsPerMessage)
{
    ProxyOnLoopback peer;
    for (int i = 0; i < 3; ++i) {
        peer.server.enqueue(usersWithLines(2, "75000"));
        peer.server.enqueue(usersSharingAName(kCopiesInBudget, kSharedText));
    }
    for (int i = 0; i < 6; ++i) {
        kelm2__UsersResult* result = nullptr;
        EXPECT_EQ(peer.proxy.getUsers(nullptr, result), 0) << "message " << i;
        peer.release();
    }
}

} // namespace
