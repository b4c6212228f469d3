// The one reading of a decoded call-log answer that the trace and the collector share.

#include "shared/call_log_answer.h"
#include "tests/soap/decoded_call_log.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using kelm::CallLog;
using kelm::CallLogEntry;
using Shape = CallLog::Shape;

// Builds count entries newest first. For count 3 the IDs are {1003,3}, {1002,2}, {1001,1}, and the
// first texts are "203", "202", "201".
std::vector<CallLogEntry> calls(int count)
{
    std::vector<CallLogEntry> list;
    for (int i = count; i > 0; --i)
        list.push_back({kelm::CallId{1000 + i, i}, {"20" + std::to_string(i), "300", "0612", "b", "e"}});
    return list;
}

TEST(CallLogEntriesTest, AnAnswerIsReadWholeOrNotAtAll)
{
    // Each case builds an answer from `calls` entries, damages the decoded structure, and expects
    // one shape. 200 entries are still accepted, while 201 is TooMany, so the fetch size is the
    // boundary.
    const struct {
        const char* name;
        int calls;
        std::function<void(kelm::test::DecodedCallLog&)> damage;
        Shape shape;
    } cases[] = {
        {"whole", 3, [](auto&) {}, Shape::Entries},
        {"as many as a fetch asks for", 200, [](auto&) {}, Shape::Entries},
        {"more entries than its total: the total counts", 3, [](auto& a) { a.result().total = 2; }, Shape::Entries},
        {"total 0", 0, [](auto&) {}, Shape::None},
        {"negative total", 2, [](auto& a) { a.result().total = -1; }, Shape::None},
        {"more than a fetch asks for", 201, [](auto&) {}, Shape::TooMany},
        {"no list", 2, [](auto& a) { a.result().content = nullptr; }, Shape::Short},
        {"list without items", 2, [](auto& a) { a.content().__ptr = nullptr; }, Shape::Short},
        {"fewer items than the total", 2, [](auto& a) { a.result().total = 3; }, Shape::Short},
        {"a missing item", 3, [](auto& a) { a.content().__ptr[2] = nullptr; }, Shape::Short},
    };
    for (const auto& c : cases) {
        kelm::test::DecodedCallLog answer(calls(c.calls));
        c.damage(answer);
        const CallLog log = kelm::readCallLog(answer.result());
        EXPECT_EQ(log.shape, c.shape) << c.name;
        // Only the Entries shape yields entries, and then exactly `total` of them. With three
        // items and a total of 2, two entries are read.
        const std::size_t expected = c.shape == Shape::Entries ? static_cast<std::size_t>(answer.result().total) : 0;
        ASSERT_EQ(log.entries.size(), expected) << c.name;
        if (expected > 0) {
            // For 200 calls the first entry must be {1200,200}, the last one built, which confirms
            // that the newest-first order is kept.
            EXPECT_EQ(log.entries.front().id, (kelm::CallId{1000 + c.calls, c.calls})) << c.name << ": newest first";
        }
    }
}

// The texts come as the collector file stores them, so a call compares equal to its ticket.
TEST(CallLogEntriesTest, TextsAreNormalisedAsTheCollectorStoresThem)
{
    // The literal is split after "\x01" because a hex escape would otherwise swallow the following
    // digits "01".
    kelm::test::DecodedCallLog answer({{std::nullopt,
                                        {"2\x01"
                                         "01",
                                         "3\t0", "06\r\n12", std::string("b\0c", 3), "\xE9"}}});
    // Nulling the second text's field checks that a missing text reads as empty.
    answer.result().content->__ptr[0]->initialDest = nullptr;
    const CallLog log = kelm::readCallLog(answer.result());
    ASSERT_EQ(log.entries.size(), 1u);
    const CallLogEntry& entry = log.entries[0];
    // The entry was given no ID, so the read entry has none either.
    EXPECT_FALSE(entry.id);
    // The control byte and the embedded NUL each become '?', while the CR-LF and the lone 0xE9
    // byte pass through unchanged.
    EXPECT_EQ(entry.texts, (kelm::TicketTexts{"2?01", "", "06\r\n12", "b?c", "\xE9"}));
}

} // namespace
