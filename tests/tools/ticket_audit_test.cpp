/*
 * Checks the ticket audit. It compares the calls a journal says were made with the tickets found
 * in the collector's XML files and counts duplicates, gaps, reordering, foreign tickets and calls
 * not yet fetched. It also checks how the journal and the ticket files are read.
 */
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"
#include "tools/ticket_audit/ticket_audit.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using kelm::tools::CallTexts;

CallTexts call(int n)
{
    // The first and third fields depend on n, so calls with different numbers never compare equal,
    // and the same n always gives an equal ticket.
    return {"2" + std::to_string(n), "3", "06" + std::to_string(n), "b", "e"};
}

std::vector<CallTexts> calls(std::initializer_list<int> numbers)
{
    std::vector<CallTexts> out;
    for (int n : numbers)
        out.push_back(call(n));
    return out;
}

TEST(TicketAuditTest, CountsWhatWentWrong)
{
    // Five calls are made, 1 to 5, in that order, and each case lists the tickets as they were
    // found.
    const auto made = calls({1, 2, 3, 4, 5});
    struct Case {
        const char* name;
        std::vector<CallTexts> tickets;
        kelm::tools::Audit expected; // made, tickets, duplicates, missing, outOfOrder, foreign, notYetFetched
    };
    // Worked example for "written twice": in 1,2,1,2,3 the second 1 and the second 2 are two
    // duplicates, and 4 and 5 are not yet fetched. For "a gap", in 1,3 the call 2 is missing
    // because a later call was seen, and 4 and 5 are still not yet fetched. For "unknown call", 9
    // is foreign and 2 to 5 count as not yet fetched.
    const Case cases[] = {
        {"all once, in order", calls({1, 2, 3, 4, 5}), {5, 5, 0, 0, 0, 0, 0}},
        {"a prefix", calls({1, 2}), {5, 2, 0, 0, 0, 0, 3}},
        {"written twice", calls({1, 2, 1, 2, 3}), {5, 5, 2, 0, 0, 0, 2}},
        {"a gap", calls({1, 3}), {5, 2, 0, 1, 0, 0, 2}},
        {"newest first", calls({2, 1}), {5, 2, 0, 0, 1, 0, 3}},
        {"unknown call", calls({1, 9}), {5, 2, 0, 0, 0, 1, 4}},
    };
    for (const auto& c : cases) {
        const auto a = kelm::tools::audit(made, c.tickets);
        const auto& e = c.expected;
        EXPECT_EQ(std::vector<std::size_t>(
                      {a.callsMade, a.tickets, a.duplicates, a.missing, a.outOfOrder, a.foreign, a.notYetFetched}),
                  std::vector<std::size_t>(
                      {e.callsMade, e.tickets, e.duplicates, e.missing, e.outOfOrder, e.foreign, e.notYetFetched}))
            << c.name;
        // A run counts as clean only with no duplicates, missing, out-of-order or foreign tickets.
        // Calls not yet fetched do not spoil it, which is why "a prefix" is clean.
        EXPECT_EQ(a.clean(), std::string(c.name) == "all once, in order" || std::string(c.name) == "a prefix")
            << c.name;
    }
}

TEST(TicketAuditTest, ReadsTheJournalAndTheFilesInWritingOrder)
{
    kelm::test::TempDir dir;
    // The journal is tab-separated, with a line starting with '#' skipped and a trailing "\r"
    // dropped. Escapes are undone: "\x09" gives a tab byte, "\xe9" gives one byte, and "\-" gives
    // an empty field. The CallTexts take the third, fifth, fourth, sixth and seventh fields, in
    // that order.
    kelm::test::writeFile(dir / "journal",
                          "# comment\n1\t1\t201\t0612\\x09\t300\t2026-12-11 10:00:00\t2026-12-11 10:01:00\r\n"
                          "-\t-\t202\t\\-\t\\-\t\\xe9\tend\n");
    const auto journal = kelm::tools::readJournal(dir / "journal");
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0], (CallTexts{"201", "300", "0612\x09", "2026-12-11 10:00:00", "2026-12-11 10:01:00"}));
    EXPECT_EQ(journal[1], (CallTexts{"202", "", "", "\xE9", "end"}));
    // A torn or foreign line must stop the audit rather than hide a call from it.
    kelm::test::writeFile(dir / "torn", "1\t1\t201\t0612\t300\t2026-12-11 10:00:00\n");
    // Six fields instead of seven make a torn line, and a journal that cannot be opened also
    // throws rather than reading as empty.
    EXPECT_THROW(kelm::tools::readJournal(dir / "torn"), std::runtime_error);
    EXPECT_THROW(kelm::tools::readJournal(dir / "absent"), std::runtime_error);

    const std::string head = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<CallAccountingList subscriber=\"all\">";
    auto ticket = [](const char* number) {
        return std::string("<CallAccounting subscriber=\"") + number + "\"><DirNumber>" + number +
               "</DirNumber><initialDest/><CorrNumber/><DateOfBegin/><DateOfEnd/></CallAccounting>";
    };
    kelm::test::writeFile(dir / "TicketCollector_20261211_100000.xml", head + ticket("1") + "</CallAccountingList>");
    // The first file is backdated an hour so that its write time is clearly the earliest. The
    // current TicketCollector.xml, written last, comes last.
    std::filesystem::last_write_time(dir / "TicketCollector_20261211_100000.xml",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    kelm::test::writeFile(dir / "TicketCollector_20261211_110000_1.xml", head + ticket("2") + "</CallAccountingList>");
    kelm::test::writeFile(dir / "TicketCollector.xml", head + ticket("3") + "</CallAccountingList>");
    kelm::test::writeFile(dir / "TicketCollector.damaged_20261211_100000.xml",
                          head + ticket("9") + "</CallAccountingList>");
    const auto tickets = kelm::tools::readTickets(dir.path());
    // Three tickets and not four, because the damaged file's ticket 9 is not read.
    ASSERT_EQ(tickets.size(), 3u);
    EXPECT_EQ(tickets[0][0], "1");
    EXPECT_EQ(tickets[1][0], "2");
    EXPECT_EQ(tickets[2][0], "3");
}

} // namespace
