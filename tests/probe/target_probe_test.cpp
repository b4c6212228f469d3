/*
 * Tests the UDP probe against a responder that binds loopback ports 8888 and 8889 on a thread of
 * its own, records each datagram with the port it came from, and answers only the n-th one counted
 * over both ports. Each test runs the probe, then calls finish(), which stops that thread and
 * drains what is still queued, before it checks the datagrams and the log. Log lines carry a fixed
 * time stamp, so whole lines compare exactly. The last test checks the length of a probe round
 * alone, with no network.
 */
#include "../config/record_fixture.h"
#include "shared/target_probe.h"
#include "tests/support/refused_receive_timeout.h"
#include "tests/support/wait_until.h"

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The local port the datagram arrived on, the sender's port, and its bytes.
struct Received {
    std::uint16_t toPort;
    std::uint16_t fromPort;
    std::string payload;
};

// Listens on the two probe ports, records every datagram and answers the n-th one if asked.
class ProbeResponder {
public:
    // Both sockets are bound before the thread starts, so a probe begun right after construction
    // finds both ports open. answerAt is compared with the count after each push, which is at
    // least 1, so 0 means no answer at all. answerSize is how many bytes of the answer are sent.
    explicit ProbeResponder(int answerAt, std::size_t answerSize = 4) : answerAt_(answerAt), answerSize_(answerSize)
    {
        for (int i = 0; i < 2; ++i) {
            fds_[i] = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(static_cast<std::uint16_t>(8888 + i));
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            EXPECT_EQ(::bind(fds_[i], reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        }
        thread_ = std::thread([this] { run(); });
    }
    ~ProbeResponder()
    {
        // Joins the thread before the sockets are closed, so run() never polls a descriptor that
        // is gone.
        finish();
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    std::vector<Received> received()
    {
        // The thread appends under the same lock, and the caller gets a copy it can read without
        // the lock.
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Every datagram sent to the ports so far, however far the thread has come: it is stopped, and
    // what still waits in the sockets is read without an answer.
    std::vector<Received> finish()
    {
        // The thread sees the flag within one poll period of 20 ms, so the join waits about that
        // long at most, plus one receive.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        // With MSG_DONTWAIT, recvfrom fails instead of blocking once a socket is empty, which ends
        // each loop. These late datagrams are recorded but never answered.
        for (int i = 0; i < 2; ++i)
            while (receive(i, MSG_DONTWAIT)) {
            }
        return received();
    }

private:
    void run()
    {
        while (!stop_) {
            pollfd pfd[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
            // A timeout or an error just goes round again, and that is where stop_ is checked.
            if (::poll(pfd, 2, 20) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (pfd[i].revents & POLLIN)
                    receive(i, 0, true);
            }
        }
    }
    // One datagram from port i, recorded and answered if it is the n-th; false when none came.
    bool receive(int i, int flags, bool answer = false)
    {
        char buf[512];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // A datagram longer than 512 bytes is cut to that size.
        const ssize_t n = ::recvfrom(fds_[i], buf, sizeof buf, flags, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return false;
        std::lock_guard lock(mutex_);
        received_.push_back(
            {static_cast<std::uint16_t>(8888 + i), ntohs(from.sin_port), std::string(buf, static_cast<size_t>(n))});
        // The count runs over both ports. With answerAt 2 and one pair sent, the first datagram
        // goes to 8888 unanswered, and the second, to 8889, is answered from 8889.
        if (answer && static_cast<int>(received_.size()) == answerAt_)
            ::sendto(fds_[i], "ZEB!", answerSize_, 0, reinterpret_cast<sockaddr*>(&from), len);
        return true;
    }
    // Index 0 is port 8888 and index 1 is port 8889, as in the constructor and in
    // Received::toPort.
    int fds_[2];
    int answerAt_;
    std::size_t answerSize_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Received> received_;
    std::thread thread_;
};

class TargetProbeTest : public kelm::testing::RecordFixture {
protected:
    void SetUp() override
    {
        RecordFixture::SetUp();
        log->settings.networkLogLevel = 4;
    }
    const std::string answered = "Tue Dec 09 18:31:02 2008 NETWORK[4] TestTargetIP: Received response from target.\r\n";
};

TEST_F(TargetProbeTest, AnswerInTheFirstRoundAfterOnePairOfSends)
{
    for (const int answerAt : {1, 2}) { // answered on 8888, or only on 8889
        std::filesystem::remove(path("LOG.txt"));
        ProbeResponder responder(answerAt);
        EXPECT_EQ(kelm::TestTargetIP("127.0.0.1", 30, *log), 1);
        const auto got = responder.finish();
        // Either way the probe stops after its first pair, so exactly two datagrams arrive, 8888
        // first.
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].toPort, 8888);
        EXPECT_EQ(got[1].toPort, 8889);
        EXPECT_EQ(got[0].payload, kelm::kProbeDatagram);
        EXPECT_EQ(got[0].payload.size(), 27u);
        // The probe sends from local port 10000 when that port is free.
        EXPECT_EQ(got[0].fromPort, 10000);
        EXPECT_EQ(readFile("LOG.txt"), answered);
    }
}

TEST_F(TargetProbeTest, NoAnswerGivesExactlyThreePairsInAboutTheTimeout)
{
    ProbeResponder responder(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kelm::TestTargetIP("127.0.0.1", 1, *log), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    // A time-out of 1 second gives rounds of 333 ms, as the last test shows, and the upper bound
    // leaves room above that.
    EXPECT_GE(took, 999ms); // 3 x 333 ms
    EXPECT_LT(took, 2500ms);
    const auto got = responder.finish();
    // Three rounds, each a pair to 8888 and then to 8889.
    ASSERT_EQ(got.size(), 6u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].toPort, i % 2 == 0 ? 8888 : 8889) << i;
        EXPECT_EQ(got[i].fromPort, 10000) << i;
    }
    EXPECT_EQ(readFile("LOG.txt"), ""); // the caller reports the failure
}

TEST_F(TargetProbeTest, AnyDatagramFromAnyoneCountsEvenAnEmptyOne)
{
    ProbeResponder responder(0);
    // Once the first pair has come, the probe's port is bound and its first round of ten seconds
    // has begun: the datagram ends that round, however late it comes.
    std::thread stranger([&] {
        ASSERT_TRUE(kelm::test::waitUntil([&] { return responder.received().size() >= 2; }, 5s));
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(10000);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd, "", 0, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        ::close(fd);
    });
    EXPECT_EQ(kelm::TestTargetIP("127.0.0.1", 30, *log), 1);
    stranger.join();
    // Only two datagrams: the stranger's empty one ended the first round, so no second pair was
    // sent, and the responder never answered.
    EXPECT_EQ(responder.finish().size(), 2u);
}

TEST_F(TargetProbeTest, AnUnresolvedNameReachesNobodyAndFails)
{
    ProbeResponder responder(1);
    // The name does not resolve, so nothing is sent and the probe reports failure.
    EXPECT_EQ(kelm::TestTargetIP("unknown", 1, *log), 0);
    EXPECT_TRUE(responder.finish().empty());
}

TEST_F(TargetProbeTest, ABusyLocalPortStillProbesFromAnotherPort)
{
    // Takes port 10000 first, so the probe cannot bind its usual source port.
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(10000);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ProbeResponder responder(1);
    EXPECT_EQ(kelm::TestTargetIP("127.0.0.1", 3, *log), 1);
    ASSERT_FALSE(responder.received().empty());
    EXPECT_NE(responder.received()[0].fromPort, 10000);
    ::close(holder);
}

TEST_F(TargetProbeTest, ARefusedReceiveTimeoutIsTracedAndTheRoundsStillEnd)
{
    for (const int answerAt : {0, 3}) { // never, or in the second round
        std::filesystem::remove(path("LOG.txt"));
        ProbeResponder responder(answerAt);
        int result = -1;
        std::chrono::steady_clock::duration took{};
        std::thread refused([&] {
            // Receive timeouts fail only on the thread that calls this, which is why the probe
            // runs on that thread.
            ASSERT_TRUE(kelm::test::refuseReceiveTimeoutsOnThisThread());
            const auto start = std::chrono::steady_clock::now();
            result = kelm::TestTargetIP("127.0.0.1", 1, *log);
            took = std::chrono::steady_clock::now() - start;
        });
        refused.join();
        const std::string refusedLine =
            "Tue Dec 09 18:31:02 2008 NETWORK[1] TestTargetIP: Set detect Socket timwout.\r\n";
        if (answerAt == 0) {
            EXPECT_EQ(result, 0);
            // Without a socket timeout the rounds still end, and a time-out of 1 second still
            // takes about 999 ms.
            EXPECT_GE(took, 999ms);
            EXPECT_LT(took, 2500ms);
            EXPECT_EQ(readFile("LOG.txt"), refusedLine);
        } else {
            EXPECT_EQ(result, 1);
            // The refusal is logged at level 1, ahead of the success line.
            EXPECT_EQ(readFile("LOG.txt"), refusedLine + answered);
        }
    }
}

TEST_F(TargetProbeTest, AStopEndsTheProbeAtOnce)
{
    ProbeResponder responder(0);
    int result = -1;
    // The fourth argument keeps its default, and the stop token goes fifth.
    std::jthread probe([&](std::stop_token stop) { result = kelm::TestTargetIP("127.0.0.1", 30, *log, {}, stop); });
    // The first pair has come: the probe waits in its first round, of ten seconds.
    ASSERT_TRUE(kelm::test::waitUntil([&] { return responder.received().size() >= 2; }, 5s));
    const auto stopped = std::chrono::steady_clock::now();
    probe.request_stop();
    probe.join();
    // Well under the rest of the round, which a probe that missed the stop would wait out.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, kelm::probeRoundTimeout(30) / 2);
    // A stopped probe counts as unanswered.
    EXPECT_EQ(result, 0);
}

TEST(ProbeRoundTimeoutTest, BoundedThirdOfTheTimeout)
{
    // Expected milliseconds are the seconds times 1000, divided by three, kept between 333 and
    // 100000. So 2 gives 666, 0 and -5 are raised to 333, 300 gives exactly 100000, and the
    // largest int32 is held at 100000.
    const std::pair<std::int32_t, long> cases[] = {
        {30, 10000}, {1, 333}, {2, 666}, {0, 333}, {-5, 333}, {300, 100000}, {2147483647, 100000},
    };
    for (const auto& [seconds, ms] : cases)
        EXPECT_EQ(kelm::probeRoundTimeout(seconds).count(), ms) << seconds;
}

} // namespace
