// The reader's side of the agreement with the service: whatever the service's own collector does
// between two looks, or during one (saves, roll-overs, moves cut in two, restarts, files kept
// aside), every ticket is handed out exactly once, oldest first.
#include "configurator/tickets/ticket_feed.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"
#include "tests/tickets/collector_fixture.h"
#include "tests/tickets/service_writer.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using kelm::test::ServiceWriter;
using kelm::tickets::CollectorDirectory;
using kelm::store::Ticket;
using kelm::tickets::TicketFeed;
namespace fs = std::filesystem;

class TicketFeedTest : public kelm::test::TempDirTest {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        directory = dir().string() + "/";
    }

    // The calls handed out, by number, and the files they came from.
    bool step(TicketFeed& feed)
    {
        return feed.step([&](const Ticket& ticket, std::string_view file) {
            const std::string corr = ticket.text(Ticket::CorrNumber);
            calls.push_back(std::stoi(corr.substr(2)));
            files.emplace_back(file);
        });
    }

    // Every call from 1 to last, once, in order.
    ::testing::AssertionResult exactlyUpTo(int last) const
    {
        std::vector<int> expected;
        for (int n = 1; n <= last; ++n)
            expected.push_back(n);
        if (calls == expected)
            return ::testing::AssertionSuccess();
        std::ostringstream got;
        for (int n : calls)
            got << n << ' ';
        return ::testing::AssertionFailure() << "calls handed out: " << got.str() << "(expected 1.." << last << ")";
    }

    std::string directory;
    std::vector<int> calls;
    std::vector<std::string> files;
    std::ostringstream err;
};

TEST_F(TicketFeedTest, OneLookListsEveryFileOldestFirstBySecondAndNumber)
{
    ServiceWriter writer(directory, 3);
    writer.write(4); // a backup of the second 18:31:02
    writer.write(3); // ... _1, the same second
    writer.write(2);
    writer.restart();
    writer.write(1); // ... _2, after a restart
    writer.advance(1);
    writer.write(5); // 18:31:03
    writer.write(2); // the collector file
    const CollectorDirectory dirFiles(directory, "TicketCollector");
    TicketFeed feed(dirFiles, err);
    EXPECT_TRUE(step(feed)) << err.str();
    EXPECT_TRUE(exactlyUpTo(17));
    EXPECT_EQ(err.str(), "");
    std::vector<std::string> order;
    for (const auto& f : files)
        if (order.empty() || order.back() != f)
            order.push_back(f);
    EXPECT_EQ(order,
              (std::vector<std::string>{"TicketCollector_20081209_183102.xml", "TicketCollector_20081209_183102_1.xml",
                                        "TicketCollector_20081209_183102_2.xml", "TicketCollector_20081209_183103.xml",
                                        "TicketCollector.xml"}));
}

// The writer acts between two looks and in the middle of one (after the listing, after the open),
// and the feed looks in the middle of the writer's moves: a long random run of both, for the
// rename and the link-and-unlink move alike. After each look every call written before it is out,
// once; what the writer did during the look may follow at the next.
TEST_F(TicketFeedTest, EveryTicketOnceWhateverTheServiceDoesBetweenAndDuringTheLooks)
{
    for (const bool linkFallback : {false, true}) {
        SCOPED_TRACE(linkFallback ? "link and unlink" : "rename");
        const kelm::test::TempDir temp;
        const std::string where = temp.path().string() + "/";
        ServiceWriter writer(where, 4, linkFallback);
        std::mt19937 random(linkFallback ? 22 : 21);
        std::uniform_int_distribution<int> percent(0, 99);
        int duringLook = 0;
        int inMove = 0;
        bool looking = false;
        bool moving = false;
        const CollectorDirectory looked(where, "TicketCollector", [&](CollectorDirectory::Moment) {
            // The service writes one batch at a time: not while one is in the middle of its move.
            if (!moving && percent(random) < 15) {
                writer.write(1 + percent(random) % 5);
                ++duringLook;
            }
        });
        TicketFeed feed(looked, err);
        calls.clear();
        const auto look = [&] {
            looking = true;
            const bool read = step(feed);
            looking = false;
            return read;
        };
        writer.whileMoving = [&] {
            if (looking || percent(random) >= 30)
                return;
            ++inMove;
            moving = true;
            // Every call of the batches before the one being written.
            const int before = writer.written();
            EXPECT_TRUE(look()) << err.str();
            EXPECT_GE(static_cast<int>(calls.size()), before);
            moving = false;
        };
        for (int round = 0; round < 300; ++round) {
            const int choice = percent(random);
            if (choice < 55)
                writer.write(1 + choice % 6);
            else if (choice < 62)
                writer.restart();
            else if (choice < 65)
                writer.restart(200); // too large to continue: kept aside
            else if (choice < 75)
                writer.advance(choice % 2);
            const int before = writer.written();
            EXPECT_TRUE(look()) << err.str();
            // Every call written before the look; what a write during it added, or all of it.
            EXPECT_GE(static_cast<int>(calls.size()), before);
            ASSERT_TRUE(exactlyUpTo(static_cast<int>(calls.size()))) << "round " << round << err.str();
        }
        writer.whileMoving = nullptr;
        writer.write(3);
        EXPECT_TRUE(look()) << err.str();
        EXPECT_TRUE(exactlyUpTo(writer.written()));
        EXPECT_GT(duringLook, 10);
        EXPECT_GT(inMove, 10);
        EXPECT_EQ(err.str(), "");
        // The service kept files aside as well as rolling over.
        bool keptAside = false;
        for (const auto& entry : fs::directory_iterator(temp.path()))
            keptAside = keptAside || entry.path().filename().string().find(".damaged_") != std::string::npos;
        EXPECT_TRUE(keptAside);
    }
}

// Files the service did not make from the collector file followed: someone else's under a backup's
// name, or a collector file replaced. Their tickets are new to the feed; where the followed file
// went is known by its content, not by the order of the names.
TEST_F(TicketFeedTest, AFileThatDoesNotContinueTheTicketsListedIsListedWhole)
{
    ServiceWriter writer(directory, 5);
    writer.write(3);
    const CollectorDirectory looked(directory, "TicketCollector");
    TicketFeed feed(looked, err);
    ASSERT_TRUE(step(feed));
    const std::string foreign =
        "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<CallAccountingList><CallAccounting><CorrNumber>0699</CorrNumber>"
        "</CallAccounting><CallAccounting><CorrNumber>0698</CorrNumber></CallAccounting></CallAccountingList>\n";
    // Named as if older than the roll-over made in the same look.
    kelm::test::writeFile(dir() / "TicketCollector_20080101_000000.xml", foreign);
    writer.write(3);
    EXPECT_TRUE(step(feed));
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3, 4, 5, 6, 99, 98}));
    EXPECT_EQ(err.str(), "");

    // No roll-over: the new file cannot be where the collector file went, and is said so.
    writer.write(1);
    ASSERT_TRUE(step(feed));
    calls.clear();
    kelm::test::writeFile(dir() / "TicketCollector_20080101_000001.xml", foreign);
    writer.write(1);
    EXPECT_TRUE(step(feed));
    EXPECT_EQ(calls, (std::vector<int>{99, 98, 8}));
    EXPECT_EQ(err.str(), "TicketCollector_20080101_000001.xml: does not continue the 1 tickets listed from "
                         "TicketCollector.xml; all its tickets are listed\n");

    // The collector file rewritten in place while the service was stopped: a new beginning.
    calls.clear();
    err.str("");
    kelm::test::writeFile(dir() / "TicketCollector.xml", foreign);
    EXPECT_TRUE(step(feed));
    EXPECT_EQ(calls, (std::vector<int>{99, 98}));
    EXPECT_EQ(
        err.str(),
        "TicketCollector.xml: does not continue the 2 tickets listed from it before; all its tickets are listed\n");
}

// Years of backups at a small ticket limit: they are read one at a time, never all open at once.
TEST_F(TicketFeedTest, ManyMoreFilesThanDescriptorsAreListed)
{
    for (int n = 1; n <= 100; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "TicketCollector_20090101_%06d.xml", n);
        kelm::test::writeFile(dir() / name, kelm::test::collectorBytes(kelm::test::ticketBytes(
                                                "", "201", "", ServiceWriter::corrNumber(n), "", "")));
    }
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit few = saved;
    few.rlim_cur = 32;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    const CollectorDirectory looked(directory, "TicketCollector");
    TicketFeed feed(looked, err);
    const bool read = step(feed);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(read) << err.str();
    EXPECT_TRUE(exactlyUpTo(100));
}

TEST_F(TicketFeedTest, AFileThatCannotBeReadIsSaidOnceAndTheOthersAreListed)
{
    ServiceWriter writer(directory, 2);
    writer.write(2);
    writer.write(2);
    fs::rename(dir() / "TicketCollector_20081209_183102.xml", dir() / "moved");
    fs::create_symlink("moved", dir() / "TicketCollector_20081209_183102.xml");
    const CollectorDirectory looked(directory, "TicketCollector");
    TicketFeed feed(looked, err);
    EXPECT_FALSE(step(feed));
    EXPECT_EQ(calls, (std::vector<int>{3, 4}));
    EXPECT_EQ(err.str(),
              "TicketCollector_20081209_183102.xml: a symbolic link, not read; its tickets are not listed\n");
    writer.write(1);
    EXPECT_TRUE(step(feed));
    EXPECT_EQ(calls, (std::vector<int>{3, 4, 5}));

    // Nor is a collector file that is no regular file read (said once); new backups still are.
    err.str("");
    fs::rename(dir() / "TicketCollector.xml", dir() / "aside");
    ASSERT_EQ(::mkfifo((dir() / "TicketCollector.xml").c_str(), 0600), 0);
    kelm::test::writeFile(dir() / "TicketCollector_20081209_183109.xml",
                          kelm::test::collectorBytes(kelm::test::ticketBytes("", "201", "", "0699", "", "")));
    EXPECT_FALSE(step(feed));
    EXPECT_FALSE(step(feed));
    EXPECT_EQ(calls, (std::vector<int>{3, 4, 5, 99}));
    EXPECT_EQ(err.str(), "TicketCollector_20081209_183109.xml: does not continue the 1 tickets listed from "
                         "TicketCollector.xml; all its tickets are listed\n"
                         "TicketCollector.xml: not a regular file, not read; its tickets are not listed\n");
}

} // namespace
