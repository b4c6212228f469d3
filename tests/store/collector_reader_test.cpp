// One collector file read as a stream: its texts converted exactly, bytes that cannot be converted
// kept as \xNN, and files that are not what they should be told apart.
#include "store/collector_reader.h"
#include "tests/store/ticket_printer.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>

namespace {

using kelm::store::FileRead;
using kelm::store::readCollectorFile;
using kelm::store::Ticket;

// The GBK declaration most cases start with.
const std::string kGbk = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n";

// What one read returned: the reader's status, and each ticket its callback delivered together
// with the ticket's index in the file.
struct Found {
    FileRead read;
    std::vector<std::pair<std::uint64_t, Ticket>> tickets;
};

class CollectorReaderTest : public kelm::test::TempDirTest {
protected:
    // Writes the bytes, reads them back through an open descriptor and collects every ticket; the
    // callback returns true so that reading continues, and the descriptor is closed after the
    // reader returns.
    Found read(const std::string& bytes, std::uint64_t firstWanted = 0)
    {
        kelm::test::writeFile(dir() / "file.xml", bytes);
        const int fd = ::open((dir() / "file.xml").c_str(), O_RDONLY | O_CLOEXEC);
        Found found;
        found.read = readCollectorFile(fd, firstWanted, [&](std::uint64_t index, Ticket&& ticket) {
            found.tickets.emplace_back(index, std::move(ticket));
            return true;
        });
        ::close(fd);
        return found;
    }
};

// Builds the expected ticket; the five texts are in ticket_layout::kFields order, and nullopt
// marks a field the file does not contain.
Ticket ticket(std::optional<std::string> subscriber, std::array<std::optional<std::string>, 5> texts,
              bool unconverted = false)
{
    Ticket t;
    t.subscriber = std::move(subscriber);
    t.texts = std::move(texts);
    t.unconverted = unconverted;
    return t;
}

TEST_F(CollectorReaderTest, GbkTextsCharacterReferencesAndMarkupComeOutAsTheTextsInUtf8)
{
    const auto found = read(kGbk + "<CallAccountingList subscriber=\"all\">"
                                   "<CallAccounting subscriber=\"&lt;&amp;&quot;\">"
                                   "<DirNumber>\xD5\xC5\xC8\xFD</DirNumber>"              // two Chinese characters
                                   "<initialDest>&lt;a&gt; &amp; \"b\" 'c'</initialDest>" // markup
                                   "<CorrNumber>&#196;\xA8\xA6&#xE9;</CorrNumber>"        // not in GBK, then in it
                                   "<DateOfBegin>2009-03-05 14:07:09</DateOfBegin><DateOfEnd/>" // empty, not absent
                                   "</CallAccounting>\n"
                                   "<CallAccounting><DirNumber>201</DirNumber><DirNumber>202</DirNumber>"
                                   "<Other>x</Other><DateOfEnd>a&#13;&#10;b</DateOfEnd></CallAccounting>"
                                   "</CallAccountingList>\n");
    EXPECT_EQ(found.read.status, FileRead::Status::Read) << found.read.detail;
    EXPECT_EQ(found.read.tickets, 2u);
    ASSERT_EQ(found.tickets.size(), 2u);
    // Entities in the attribute are decoded, references to characters GBK lacks still become
    // UTF-8, and the empty DateOfEnd gives "" rather than absent.
    EXPECT_EQ(found.tickets[0].second,
              ticket("<&\"", {"\u5F20\u4E09", "<a> & \"b\" 'c'", "\u00C4\u00E9\u00E9", "2009-03-05 14:07:09", ""}));
    // The first of each name counts; a missing one is absent.
    EXPECT_EQ(found.tickets[1].second,
              ticket(std::nullopt, {"201", std::nullopt, std::nullopt, std::nullopt, "a\r\nb"}));
}

TEST_F(CollectorReaderTest, BytesThatAreNotGbkAreKeptAsEscapesAndTheRestReadOn)
{
    const auto found = read(kGbk + "<CallAccountingList subscriber=\"all\">"
                                   "<CallAccounting subscriber=\"2\xFF\"><DirNumber>a\xFE b\xFF"
                                   "c\x81</DirNumber>"
                                   "<CorrNumber>\xD5\xC5\x81\x30\xD5\xC5</CorrNumber></CallAccounting>"
                                   "<CallAccounting><DirNumber>\xC8\xFD</DirNumber></CallAccounting>"
                                   "</CallAccountingList>\n");
    EXPECT_EQ(found.read.status, FileRead::Status::Read) << found.read.detail;
    // The reported encoding is the one the file declares.
    EXPECT_EQ(found.read.encoding, "GBK");
    ASSERT_EQ(found.tickets.size(), 2u);
    // 0xFE before ' ', 0x81 before '<' and before '0' start no GBK character: only that byte is
    // kept aside. (0x80 is the euro sign here, as libxml2 writes it.)
    EXPECT_EQ(found.tickets[0].second,
              ticket("2\\xFF", {"a\\xFE b\\xFFc\\x81", std::nullopt, "\u5F20\\x810\u5F20", std::nullopt, std::nullopt},
                     true));
    // The second ticket converts in full, so its unconverted flag is false: the flag is kept per
    // ticket, not per file.
    EXPECT_EQ(found.tickets[1].second,
              ticket(std::nullopt, {"\u4E09", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(CollectorReaderTest, ACharacterSplitBetweenTwoReadsIsConverted)
{
    // Texts longer than one read of the file, at both parities, so that some read ends inside a
    // two-byte character.
    for (const std::string lead : {"", "x"}) {
        std::string gbk, utf8;
        // 50000 two-byte characters make 100000 bytes; with the leading "x" every character
        // boundary moves by one byte, so the cut falls on either parity.
        for (int i = 0; i < 50000; ++i) {
            gbk += "\xD5\xC5";
            utf8 += "\u5F20";
        }
        const auto found = read(kGbk + "<CallAccountingList><CallAccounting><DirNumber>" + lead + gbk +
                                "</DirNumber></CallAccounting></CallAccountingList>");
        ASSERT_EQ(found.tickets.size(), 1u);
        EXPECT_EQ(found.tickets[0].second.text(Ticket::DirNumber), lead + utf8);
        // A character split across two reads must not be taken for bytes that cannot be converted.
        EXPECT_FALSE(found.tickets[0].second.unconverted);
    }
}

TEST_F(CollectorReaderTest, OtherEncodingsAreConvertedFromWhatTheFileDeclares)
{
    const std::string ticketE9 = "<CallAccountingList><CallAccounting><DirNumber>\xE9</DirNumber></CallAccounting>"
                                 "</CallAccountingList>";
    // With the Latin-1 declaration the same byte converts to a single UTF-8 character.
    const auto latin1 = read("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + ticketE9);
    ASSERT_EQ(latin1.tickets.size(), 1u);
    EXPECT_EQ(latin1.tickets[0].second.text(Ticket::DirNumber), "\u00E9");
    // No declaration: UTF-8, where a lone 0xE9 is no character.
    const auto utf8 = read(ticketE9);
    ASSERT_EQ(utf8.tickets.size(), 1u);
    EXPECT_EQ(utf8.tickets[0].second.text(Ticket::DirNumber), "\\xE9");
}

TEST_F(CollectorReaderTest, TicketsBeforeTheFirstWantedAreCountedNotRead)
{
    std::string file = kGbk + "<CallAccountingList>";
    for (int i = 0; i < 5; ++i)
        file += "<CallAccounting><DirNumber>" + std::to_string(i) + "</DirNumber></CallAccounting>";
    // firstWanted 3 skips tickets 0 to 2, yet read.tickets still counts all five.
    const auto found = read(file + "</CallAccountingList>", 3);
    EXPECT_EQ(found.read.tickets, 5u);
    ASSERT_EQ(found.tickets.size(), 2u);
    // The index passed to the callback is the ticket's place in the file, not its place among the
    // delivered tickets.
    EXPECT_EQ(found.tickets[0].first, 3u);
    EXPECT_EQ(found.tickets[0].second.text(Ticket::DirNumber), "3");
}

TEST_F(CollectorReaderTest, FilesThatAreNoCollectorFileAreToldApart)
{
    const std::string two = "<CallAccounting><DirNumber>1</DirNumber></CallAccounting>"
                            "<CallAccounting><DirNumber>2</DirNumber></CallAccounting>";
    const struct {
        const char* what;
        std::string bytes;
        FileRead::Status status;
        std::size_t ticketsRead;
    } cases[] = {
        {"cut short", kGbk + "<CallAccountingList>" + two + "<CallAccounting><DirNumber>3",
         FileRead::Status::NotWellFormed, 2},
        {"empty", "", FileRead::Status::NotWellFormed, 0},
        {"another root", kGbk + "<Tickets>" + two + "</Tickets>", FileRead::Status::NotCollector, 0},
        {"a namespace", kGbk + "<CallAccountingList xmlns=\"urn:x\">" + two + "</CallAccountingList>",
         FileRead::Status::NotCollector, 0},
        {"a document type",
         kGbk + "<!DOCTYPE CallAccountingList [<!ENTITY a \"aaaa\">]><CallAccountingList>" + two +
             "</CallAccountingList>",
         FileRead::Status::DocumentType, 0},
        {"an unknown encoding", "<?xml version=\"1.0\" encoding=\"X-NO-SUCH\"?><CallAccountingList/>",
         FileRead::Status::UnknownEncoding, 0},
    };
    // Each case is written to the same file name, overwriting the previous one.
    for (const auto& c : cases) {
        const auto found = read(c.bytes);
        EXPECT_EQ(found.read.status, c.status) << c.what;
        EXPECT_EQ(found.tickets.size(), c.ticketsRead) << c.what;
        // detail is empty exactly when the status is Read, so every failure carries an
        // explanation.
        EXPECT_EQ(found.read.status == FileRead::Status::Read, found.read.detail.empty()) << c.what;
    }
}

} // namespace
