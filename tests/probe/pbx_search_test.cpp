// The LAN search against simulated PBXs on loopback addresses of the test's own network
// namespace, their reverse names from a hosts file of the test's own mount namespace.

#include "shared/pbx_search.h"
#include "tests/pbxsim/pbxsim_harness.h"
#include "tests/support/private_hosts_file.h"
#include "tests/support/refused_receive_timeout.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kelm::test {
namespace {

using Clock = std::chrono::steady_clock;

// A pass that ends sooner, for the tests where the waiting is not the point.
PbxSearchSettings quick()
{
    PbxSearchSettings settings;
    settings.quietEnd = 300ms;
    return settings;
}

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PbxSearch, NobodyAnswersThreeQuietPassesAndNothingFound)
{
    const auto start = Clock::now();
    const auto result = PbxSearch().run();
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 3000ms);
    EXPECT_LT(took, 4000ms);
    EXPECT_TRUE(result.names().empty());
    EXPECT_FALSE(result.answered());
    EXPECT_TRUE(result.receiveTimeoutSet);
}

TEST(PbxSearch, OnePbxAnswersEveryDatagramAndIsNamedOnce)
{
    ASSERT_TRUE(withHostsFile("127.0.0.2 pbx-one\n", [] {
        RunningPbx pbx({}, "127.0.0.2");
        const auto start = Clock::now();
        const auto result = PbxSearch().run();
        const auto took = Clock::now() - start;
        EXPECT_EQ(result.names(), std::vector<std::string>{"pbx-one"});
        EXPECT_EQ(result.datagrams, 6u);
        EXPECT_GE(took, 3000ms);
        EXPECT_LT(took, 4500ms);
        // Three passes, each to the group on both ports, from the fixed local port.
        const auto output = pbx.output();
        for (const char* port : {"8888", "8889"}) {
            const std::string line =
                std::string("probe from=127.0.0.1:10000 port=") + port + " via=group bytes=27 answered";
            std::size_t count = 0;
            for (auto at = output.find(line); at != std::string::npos; at = output.find(line, at + 1))
                ++count;
            EXPECT_EQ(count, 3u) << line << "\n" << output;
        }
    }));
}

TEST(PbxSearch, EachAnsweringAddressGetsItsReverseNameOrItsDottedAddress)
{
    const std::string longName = "a-name-longer-than-fifteen.example";
    const std::string oversized(300, 'n');
    const std::string hosts = "127.0.0.2 pbx-b\n"
                              "127.0.0.3 pbx-a\n"
                              "127.0.0.5 " +
                              longName +
                              "\n"
                              "127.0.0.6 pbx\x01"
                              "bell\x1b[31m\n"
                              "127.0.0.7 " +
                              oversized + "\n";
    ASSERT_TRUE(withHostsFile(hosts, [&] {
        std::vector<std::unique_ptr<RunningPbx>> pbxs;
        for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"})
            pbxs.push_back(std::make_unique<RunningPbx>(std::vector<std::string>{}, address));
        const auto result = PbxSearch(quick()).run();
        EXPECT_EQ(sorted(result.names()), sorted({"pbx-b", "pbx-a", "127.0.0.4", longName, "127.0.0.6", "127.0.0.7"}));
        EXPECT_EQ(result.datagrams, 36u);
    }));
}

TEST(PbxSearch, HostNameTextThatCanGoIntoTheList)
{
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"pbx.office.example", true},
        {"caf\xc3\xa9", true},       // UTF-8 bytes, each a Latin-1 letter
        {"euro\xe2\x82\xac", false}, // 0x82: a C1 control read as Latin-1
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
        {"", false},
        {"tab\there", false},
        {"line\nbreak", false},
        {"del\x7f", false},
        {std::string("nul\0byte", 8), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPlainHostName(c.name), c.plain) << c.name.size() << " bytes: " << c.name;
}

TEST(PbxSearch, APbxThatKeepsSendingCannotHoldASearch)
{
    RunningPbx pbx({"--keep-sending", "100"}, "127.0.0.2");
    const auto start = Clock::now();
    const auto result = PbxSearch().run();
    const auto took = Clock::now() - start;
    // Never a second of silence: each pass lasts its full five seconds, and no longer.
    EXPECT_GE(took, 15000ms);
    EXPECT_LT(took, 16500ms);
    EXPECT_EQ(result.names(), std::vector<std::string>{"127.0.0.2"});
    EXPECT_GT(result.datagrams, 100u);
}

TEST(PbxSearch, AStopEndsTheSearchAtOnce)
{
    RunningPbx pbx({"--keep-sending", "100"}, "127.0.0.2");
    Clock::time_point stopped;
    PbxSearchResult result;
    std::jthread search([&](std::stop_token stop) { result = PbxSearch().run(stop); });
    // The PBX answers every 100 ms from its first answer on: half a second to take one in.
    ASSERT_TRUE(pbx.saw("keep-sending to="));
    std::this_thread::sleep_for(500ms);
    stopped = Clock::now();
    search.request_stop();
    search.join();
    // Well under the rest of the first pass, which the PBX keeps going until its limit.
    EXPECT_LT(Clock::now() - stopped, PbxSearchSettings().passLimit / 2);
    EXPECT_EQ(result.names(), std::vector<std::string>{"127.0.0.2"});
}

TEST(PbxSearch, ARefusedReceiveTimeoutIsReportedAndThePassesStillEnd)
{
    RunningPbx pbx({}, "127.0.0.2");
    PbxSearchResult result;
    Clock::duration took{};
    std::thread refused([&] {
        ASSERT_TRUE(refuseReceiveTimeoutsOnThisThread());
        const auto start = Clock::now();
        result = PbxSearch().run();
        took = Clock::now() - start;
    });
    refused.join();
    EXPECT_FALSE(result.receiveTimeoutSet);
    EXPECT_EQ(result.names(), std::vector<std::string>{"127.0.0.2"});
    EXPECT_GE(took, 3000ms);
    EXPECT_LT(took, 4500ms);
}

TEST(PbxSearch, ABusyLocalPortStillFindsThePbx)
{
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(10000);
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    RunningPbx pbx({}, "127.0.0.2");
    const auto result = PbxSearch(quick()).run();
    ::close(holder);
    EXPECT_EQ(result.names(), std::vector<std::string>{"127.0.0.2"});
    EXPECT_FALSE(pbx.saw("from=127.0.0.1:10000 ", 0ms));
}

} // namespace
} // namespace kelm::test
