#include "platform/durable_file.h"
#include "store/xml_document.h"
#include "store/xml_list_file.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {

using kelm::platform::DurableFile;
using kelm::store::XmlDocument;
using kelm::store::XmlElement;
using kelm::store::XmlListFile;
using kelm::store::XmlListNames;
using kelm::store::XmlLoadStatus;
using AppendResult = XmlListFile::AppendResult;
namespace fs = std::filesystem;

const XmlListNames kNames{
    "CallAccountingList", "CallAccounting", {"DirNumber", "initialDest", "CorrNumber", "DateOfBegin", "DateOfEnd"}};
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n";

using Texts = std::vector<std::string>; // the five texts of a ticket, Latin-1

// A ticket as the collector builds it: the attribute, then the five children in order.
void appendTicket(XmlDocument& doc, XmlElement root, const Texts& t)
{
    XmlElement ticket = doc.createElement("CallAccounting");
    ASSERT_TRUE(doc.setAttribute(ticket, "subscriber", t[0]));
    ASSERT_TRUE(doc.appendChild(root, ticket));
    for (std::size_t i = 0; i < kNames.fields.size(); ++i) {
        XmlElement child = doc.createElement(kNames.fields[i]);
        ASSERT_TRUE(doc.setText(child, t[i]));
        ASSERT_TRUE(doc.appendChild(ticket, child));
    }
}

// A new list document: the root and its attribute.
XmlElement newList(XmlDocument& doc)
{
    XmlElement root = doc.createElement("CallAccountingList");
    EXPECT_TRUE(doc.setAttribute(root, "subscriber", "all"));
    EXPECT_TRUE(doc.appendToDocument(root));
    return root;
}

// Texts of ticket n: plain digits, and every few tickets what GBK has (é) and lacks (ñ, ß, C1
// controls), markup, line ends, control bytes and empty texts.
Texts ticketTexts(int n)
{
    const std::string id = std::to_string(n);
    switch (n % 5) {
    case 1:
        return {"2" + id, "Ren\xE9 Mu\xF1oz", "06<1>&\"'" + id, "", "2026-12-11 \xDF\xFF\x80\x9F"};
    case 3:
        return {"a\tb\r\nc", "\x01\x1F\x7F", std::string(300, '\xE0'), " " + id + " ", "]]>"};
    default:
        return {"2" + id, "3" + id, "061234" + id, "2008-12-09 18:31:02", "2008-12-09 18:33:10"};
    }
}

class XmlListFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("kelm_list_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "TicketCollector.xml").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string readFile(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    void writeFile(const std::string& content) const { std::ofstream(path, std::ios::binary) << content; }

    // A batch of tickets first..last appended to the list file, and the same tickets to the DOM.
    void appendBoth(XmlListFile& file, XmlDocument& dom, int first, int last)
    {
        XmlDocument batch;
        const XmlElement batchRoot = newList(batch);
        const XmlElement domRoot = dom.selectFirst("//CallAccountingList");
        for (int n = first; n <= last; ++n) {
            appendTicket(batch, batchRoot, ticketTexts(n));
            appendTicket(dom, domRoot, ticketTexts(n));
        }
        ASSERT_EQ(file.append(batch, batchRoot, files), AppendResult::Appended);
    }

    fs::path dir;
    std::string path;
    DurableFile files{0640};
};

TEST_F(XmlListFileTest, TheSavedBytesArePinned)
{
    XmlDocument doc;
    newList(doc);
    auto file = XmlListFile::create(path, doc, kNames, files);
    ASSERT_TRUE(file);
    EXPECT_EQ(readFile(path), std::string(kDeclaration) + "<CallAccountingList subscriber=\"all\"/>\n");

    XmlDocument batch;
    const XmlElement batchRoot = newList(batch);
    appendTicket(batch, batchRoot, {"2&<3", "", "061234567\xE9\xF1", "a\r\nb\t", "\x01"});
    ASSERT_EQ(file->append(batch, batchRoot, files), AppendResult::Appended);
    // é is in GBK (A8 A6), ñ is not; a carriage return is kept as a reference, a control byte
    // XML cannot hold becomes '?'; markup stays text.
    EXPECT_EQ(readFile(path),
              std::string(kDeclaration) +
                  "<CallAccountingList subscriber=\"all\"><CallAccounting subscriber=\"2&amp;&lt;3\">"
                  "<DirNumber>2&amp;&lt;3</DirNumber><initialDest/>"
                  "<CorrNumber>061234567\xA8\xA6&#241;</CorrNumber><DateOfBegin>a&#13;\nb\t</DateOfBegin>"
                  "<DateOfEnd>?</DateOfEnd></CallAccounting></CallAccountingList>\n");
}

// The bytes already saved are copied, never written again: the file is still byte for byte what
// the save of the whole document writes, through many appends, a restart and a roll-over.
TEST_F(XmlListFileTest, AppendsRestartsAndRollOversGiveTheBytesOfTheWholeDocumentsSave)
{
    XmlDocument dom;
    newList(dom);
    auto file = XmlListFile::create(path, dom, kNames, files);
    ASSERT_TRUE(file && file->insertPoint());
    EXPECT_EQ(readFile(path), dom.serialize());

    int next = 1;
    for (const int size : {1, 3, 200, 7, 1, 50}) {
        appendBoth(*file, dom, next, next + size - 1);
        next += size;
        ASSERT_EQ(readFile(path), dom.serialize()) << "after ticket " << next - 1;
        ASSERT_TRUE(file->insertPoint());
    }

    auto opened = XmlListFile::open(path, kNames, UINT64_MAX); // a restart
    ASSERT_TRUE(opened.file && opened.file->insertPoint());
    EXPECT_EQ(opened.read.entries, static_cast<std::uint64_t>(next - 1));
    EXPECT_EQ(opened.read.lastEntry, ticketTexts(next - 1)); // plain texts: read back unchanged
    appendBoth(*opened.file, dom, next, next + 9);
    next += 10;
    EXPECT_EQ(readFile(path), dom.serialize());

    // A roll-over: the file goes, a new empty one follows.
    fs::rename(path, (dir / "backup.xml").string());
    XmlDocument fresh;
    newList(fresh);
    auto rolled = XmlListFile::create(path, fresh, kNames, files);
    ASSERT_TRUE(rolled);
    appendBoth(*rolled, fresh, next, next + 1);
    EXPECT_EQ(readFile(path), fresh.serialize());
    EXPECT_EQ(readFile((dir / "backup.xml").string()), dom.serialize());
}

// A file written by hand or by another program: the first append rewrites it as the save of the
// whole document would (what was loaded whole before), later appends splice.
TEST_F(XmlListFileTest, AFileNotAsTheSaveWritesItIsRewrittenOnceThenSpliced)
{
    const std::string ticket = "<CallAccounting subscriber=\"1\"><DirNumber>1</DirNumber></CallAccounting>";
    const struct {
        const char* name;
        std::string content;
        bool exact; // already as the save writes it
    } cases[] = {
        {"as saved",
         std::string(kDeclaration) + "<CallAccountingList subscriber=\"all\">" + ticket + "</CallAccountingList>\n",
         true},
        {"as saved, empty", std::string(kDeclaration) + "<CallAccountingList subscriber=\"all\"/>\n", true},
        {"comments and PIs around the root",
         std::string(kDeclaration) + "<!-- by hand -->\n<?pi x?>\n<CallAccountingList subscriber=\"all\">" + ticket +
             "</CallAccountingList>\n<!-- after -->\n",
         true},
        {"CRLF and indentation",
         "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<CallAccountingList subscriber='all'>\r\n  " + ticket +
             "\r\n</CallAccountingList>\r\n",
         false},
        {"end tag split, no final line end",
         std::string(kDeclaration) + "<CallAccountingList >" + ticket + "</CallAccountingList\n>", false},
        {"empty element written long", std::string(kDeclaration) + "<CallAccountingList></CallAccountingList>\n",
         false},
        {"no declaration, UTF-8",
         "<CallAccountingList><CallAccounting subscriber=\"\xC3\xA9\xC3\xB1\"><DirNumber>"
         "\xC3\xA9\xE2\x98\xBA</DirNumber></CallAccounting></CallAccountingList>",
         false},
        {"UTF-8 with a byte order mark",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CallAccountingList>"
         "<x>\xC3\xA9</x></CallAccountingList>\n",
         false},
        {"standalone, version 1.1, references",
         "<?xml version=\"1.1\" encoding=\"gbk\" standalone=\"yes\"?>"
         "<CallAccountingList a=\"&#233;&#10;&gt;\"><![CDATA[<c>]]>&#xF1;&amp;"
         "<e></e></CallAccountingList>",
         false},
        {"namespaces declared on the root",
         "<CallAccountingList xmlns:p=\"urn:p\" p:a=\"1\"><p:x p:b=\"2\"/>" + ticket +
             "<CallAccountingList/></CallAccountingList>",
         false},
        {"undeclared prefix", "<CallAccountingList><q:x/></CallAccountingList>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.content);
        auto loaded = XmlDocument::load(path);
        ASSERT_EQ(loaded.status, XmlLoadStatus::Loaded);
        XmlDocument& dom = *loaded.document;

        auto opened = XmlListFile::open(path, kNames, UINT64_MAX);
        ASSERT_TRUE(opened.file);
        EXPECT_EQ(opened.file->insertPoint().has_value(), c.exact);
        EXPECT_EQ(readFile(path), c.content); // reading changes nothing
        appendBoth(*opened.file, dom, 1, 2);
        EXPECT_EQ(readFile(path), dom.serialize());
        EXPECT_TRUE(opened.file->insertPoint());
        appendBoth(*opened.file, dom, 3, 3);
        EXPECT_EQ(readFile(path), dom.serialize());
    }
}

// The stream tells a damaged file from a good one, counts and finds the last ticket, as the load
// of the whole document and its queries do.
TEST_F(XmlListFileTest, TheStreamTellsFilesApartAndFindsTheTicketsAsTheDocumentLoadDoes)
{
    std::string deep;
    for (int i = 0; i < 10000; ++i)
        deep += "<a>";
    // A parameter entity of a megabyte, referenced a million times inside the document type: a
    // read that went into it would not end for hours.
    std::string expanding =
        "<!DOCTYPE CallAccountingList [<!ENTITY % c \"<!-- " + std::string(1 << 20, 'x') + " -->\">";
    for (int i = 0; i < 1000000; ++i)
        expanding += "%c;";
    expanding += "]><CallAccountingList/>";
    const std::string list = std::string(kDeclaration) + "<CallAccountingList subscriber=\"all\">";
    const std::string first = "<CallAccounting><DirNumber>1</DirNumber><CorrNumber>x</CorrNumber></CallAccounting>";
    const std::string contents[] = {
        "",
        kDeclaration,
        "<CallAccountingList>",
        std::string("\x00\xFF\xFE<\x01", 5),
        std::string(kDeclaration) + "<a>\x81\x20</a>",
        "<a>&x;</a>",
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>",
        "<!DOCTYPE a [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]><a>&b;</a>",
        "<!DOCTYPE a SYSTEM \"http://127.0.0.1:1/a.dtd\"><a/>",
        expanding,
        deep,
        list + first + first,
        list + first + "</CallAccountingList>trailing",
        "<CallAccountingList/><second/>",
        "<?xml version=\"1.0\"?><Other/>",
        "<Other><CallAccountingList>" + first + "</CallAccountingList></Other>",
        "<CallAccountingList xmlns=\"urn:x\">" + first + "</CallAccountingList>",
        list + "</CallAccountingList>",
        list + first +
            "<Group><CallAccounting><DirNumber>nested</DirNumber><initialDest/></CallAccounting>"
            "</Group><CallAccounting xmlns=\"urn:x\"><DirNumber>other space</DirNumber></CallAccounting>"
            "<p:CallAccounting xmlns:p=\"urn:p\"/></CallAccountingList>",
        list + first +
            "<CallAccounting subscriber=\"2\"><!-- c --><DateOfEnd>e&amp;\xA8\xA6&#x263A;</DateOfEnd>"
            "<CorrNumber>06<![CDATA[<1>]]></CorrNumber><DirNumber>2</DirNumber>"
            "<DirNumber>not this</DirNumber></CallAccounting></CallAccountingList>",
    };
    for (const auto& content : contents) {
        SCOPED_TRACE(content.substr(0, 120));
        writeFile(content);
        auto loaded = XmlDocument::load(path);
        auto opened = XmlListFile::open(path, kNames, UINT64_MAX);
        ASSERT_EQ(opened.read.status, loaded.status);
        if (!loaded.document)
            continue;
        const XmlDocument& dom = *loaded.document;
        EXPECT_EQ(opened.read.isList, static_cast<bool>(dom.selectFirst("/CallAccountingList")));
        EXPECT_EQ(opened.file.has_value(), opened.read.isList);
        EXPECT_EQ(opened.read.entries, dom.countElements("CallAccounting"));

        // Every ticket in order, as the XPath (//CallAccounting)[i] finds them.
        std::vector<Texts> expected;
        for (std::size_t i = 1;; ++i) {
            const XmlElement ticket = dom.selectFirst("(//CallAccounting)[" + std::to_string(i) + "]");
            if (!ticket)
                break;
            expected.emplace_back();
            for (const auto& field : kNames.fields)
                expected.back().push_back(dom.childText(ticket, field).value_or(""));
        }
        std::vector<Texts> visited;
        XmlListFile::read(path, kNames, [&](const Texts& texts) { visited.push_back(texts); });
        EXPECT_EQ(visited, expected);
        EXPECT_EQ(opened.read.lastEntry, expected.empty() ? std::nullopt : std::optional<Texts>(expected.back()));
    }
}

// Whatever its size, a file tells its last ticket, read as a stream.
TEST_F(XmlListFileTest, TheLastTicketsTextsAreReadFromTheStream)
{
    const std::vector<std::string> names{"DirNumber", "CorrNumber", "DateOfEnd"};
    const std::string list = std::string(kDeclaration) + "<CallAccountingList subscriber=\"all\">";
    const auto lastOf = [&](const std::string& file) {
        return XmlListFile::read(file, {"CallAccountingList", "CallAccounting", names}).lastEntry;
    };
    const std::string first = "<CallAccounting><DirNumber>1</DirNumber><CorrNumber>x</CorrNumber></CallAccounting>";
    const struct {
        std::string name;
        std::string content;
        std::optional<Texts> expected;
    } cases[] = {
        {"last of several, absent child empty",
         list + first +
             "<CallAccounting subscriber=\"2\"><!-- c --><DateOfEnd>e&amp;\xA8\xA6&#x263A;</DateOfEnd>"
             "<CorrNumber>06<![CDATA[<1>]]></CorrNumber><DirNumber>2</DirNumber>"
             "<DirNumber>not this</DirNumber></CallAccounting></CallAccountingList>",
         Texts{"2", "06<1>", "e&\xE9?"}},
        {"none", list + "</CallAccountingList>", std::nullopt},
        {"truncated", list + first + first, std::nullopt},
        {"document type", "<!DOCTYPE a [<!ENTITY x \"y\">]><CallAccountingList>" + first + "</CallAccountingList>",
         std::nullopt},
        {"undeclared entity",
         list + first +
             "<CallAccounting><DirNumber>&x;</DirNumber></CallAccounting>"
             "</CallAccountingList>",
         std::nullopt},
    };
    for (const auto& c : cases) {
        path = (dir / "s.xml").string();
        writeFile(c.content);
        EXPECT_EQ(lastOf(path), c.expected) << c.name;
    }
    EXPECT_EQ(lastOf((dir / "none.xml").string()), std::nullopt);
    EXPECT_EQ(lastOf(dir.string()), std::nullopt);
}

TEST_F(XmlListFileTest, MissingUnreadableAndTooLargeFiles)
{
    EXPECT_EQ(XmlListFile::open(path, kNames, UINT64_MAX).read.status, XmlLoadStatus::Missing);
    EXPECT_EQ(XmlListFile::open(dir.string(), kNames, UINT64_MAX).read.status, XmlLoadStatus::Unreadable);
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(XmlListFile::open(fifo, kNames, UINT64_MAX).read.status, XmlLoadStatus::Unreadable);

    const std::string content = std::string(kDeclaration) +
                                "<CallAccountingList><CallAccounting><DirNumber>7</DirNumber></CallAccounting>"
                                "</CallAccountingList>\n";
    writeFile(content);
    auto tooLarge = XmlListFile::open(path, kNames, content.size() - 1);
    EXPECT_EQ(tooLarge.read.status, XmlLoadStatus::TooLarge);
    EXPECT_FALSE(tooLarge.file);
    EXPECT_TRUE(XmlListFile::open(path, kNames, content.size()).file);
    writeFile(content + "<broken");
    EXPECT_EQ(XmlListFile::open(path, kNames, content.size()).read.status, XmlLoadStatus::TooLarge); // unread
    writeFile(content);
    const auto whole = XmlListFile::read(path, kNames); // any size
    EXPECT_EQ(whole.entries, 1u);
    EXPECT_EQ(whole.lastEntry, (Texts{"7", "", "", "", ""}));

    // A link is not followed, whatever good list it points at.
    const std::string link = (dir / "link.xml").string();
    fs::create_symlink(path, link);
    EXPECT_EQ(XmlListFile::open(link, kNames, UINT64_MAX).read.status, XmlLoadStatus::Unreadable);
    EXPECT_EQ(XmlListFile::read(link, kNames).status, XmlLoadStatus::Unreadable);
    EXPECT_EQ(XmlDocument::load(link).status, XmlLoadStatus::Unreadable);
}

// A new list file takes only a free name, and leaves none behind when it cannot be kept open.
TEST_F(XmlListFileTest, CreateTakesOnlyAFreeNameAndLeavesNothingWhenItFails)
{
    writeFile("someone else's");
    XmlDocument list;
    newList(list);
    bool nameTaken = false;
    EXPECT_FALSE(XmlListFile::create(path, list, kNames, files, &nameTaken));
    EXPECT_TRUE(nameTaken);
    EXPECT_EQ(readFile(path), "someone else's");

    fs::remove(path);
    XmlDocument other;
    ASSERT_TRUE(other.appendToDocument(other.createElement("Other")));
    EXPECT_FALSE(XmlListFile::create(path, other, kNames, files, &nameTaken));
    EXPECT_FALSE(nameTaken);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(XmlListFile::create(path, list, kNames, files, &nameTaken));
}

// The saved tickets live in the file the object holds open: a file removed or renamed meanwhile
// is written again whole, as the document in memory was saved whole; a file changed in place is
// never spliced.
TEST_F(XmlListFileTest, AFileChangedUnderItIsNeverSplicedAndARemovedOneIsWrittenAgain)
{
    XmlDocument dom;
    newList(dom);
    auto file = XmlListFile::create(path, dom, kNames, files);
    ASSERT_TRUE(file);
    appendBoth(*file, dom, 1, 3);

    fs::remove(path);
    appendBoth(*file, dom, 4, 4);
    EXPECT_EQ(readFile(path), dom.serialize());

    fs::rename(path, (dir / "moved.xml").string());
    appendBoth(*file, dom, 5, 5);
    EXPECT_EQ(readFile(path), dom.serialize());

    XmlDocument batch;
    const XmlElement root = newList(batch);
    appendTicket(batch, root, ticketTexts(6));
    // Another file put under the name: its bytes are someone else's.
    fs::create_hard_link(path, dir / "ours.xml");
    const std::string other = std::string(kDeclaration) + "<CallAccountingList subscriber=\"all\"/>\n";
    std::ofstream(dir / "other.xml", std::ios::binary) << other;
    fs::rename(dir / "other.xml", path);
    EXPECT_EQ(file->append(batch, root, files), AppendResult::Changed);
    EXPECT_EQ(readFile(path), other);
    // A link under the name stands for something else, even when it points at the file held.
    fs::remove(path);
    fs::create_symlink(dir / "ours.xml", path);
    EXPECT_EQ(file->append(batch, root, files), AppendResult::Changed);
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(readFile((dir / "ours.xml").string()), dom.serialize());
    fs::remove(path);
    fs::rename(dir / "ours.xml", path);

    // Changed in place: grown; and of the same size and time, the end tag overwritten.
    std::ofstream(path, std::ios::binary | std::ios::app) << "<!-- added -->";
    EXPECT_EQ(file->append(batch, root, files), AppendResult::Changed);
    EXPECT_EQ(readFile(path), dom.serialize().value() + "<!-- added -->");

    XmlDocument again;
    newList(again);
    fs::remove(path);
    file = XmlListFile::create(path, again, kNames, files);
    appendBoth(*file, again, 1, 1);
    const auto time = fs::last_write_time(path);
    std::string same = readFile(path);
    const auto end = same.rfind("</CallAccountingList>");
    same.replace(end, 21, "<!-- changed here -->");
    std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << same;
    fs::last_write_time(path, time);
    EXPECT_EQ(file->append(batch, root, files), AppendResult::Changed);
    EXPECT_EQ(readFile(path), same);
}

// Whichever step fails, the file keeps its bytes and the next append starts from them.
TEST_F(XmlListFileTest, AFailedAppendLeavesTheFileAndTheObjectAsBefore)
{
    struct FailingOps : kelm::platform::FileOps {
        std::string failStep;
        bool fail(const char* step)
        {
            if (failStep != step)
                return false;
            errno = EIO;
            return true;
        }
        ssize_t copyFileRange(int in, off_t* offset, int out, size_t size) override
        {
            return fail("copyFileRange") ? -1 : FileOps::copyFileRange(in, offset, out, size);
        }
        ssize_t write(int fd, const char* data, size_t size) override
        {
            return fail("write") ? -1 : FileOps::write(fd, data, size);
        }
        int fsync(int fd) override { return fail("fsync") ? -1 : FileOps::fsync(fd); }
        int rename(const std::string& from, const std::string& to) override
        {
            return fail("rename") ? -1 : FileOps::rename(from, to);
        }
    } ops;
    const DurableFile failing(0640, ops);

    for (const bool exact : {true, false}) {
        writeFile(exact ? std::string(kDeclaration) + "<CallAccountingList subscriber=\"all\"/>\n"
                        : "<CallAccountingList subscriber='all'></CallAccountingList>");
        auto loaded = XmlDocument::load(path);
        XmlDocument& dom = *loaded.document;
        auto file = XmlListFile::open(path, kNames, UINT64_MAX).file;
        ASSERT_TRUE(file);
        // A rewrite writes every byte, a splice has the kernel copy most of them.
        const auto steps = exact ? std::vector<const char*>{"copyFileRange", "write", "fsync", "rename"}
                                 : std::vector<const char*>{"write", "fsync", "rename"};
        for (const char* step : steps) {
            SCOPED_TRACE(std::string(step) + (exact ? ", spliced" : ", rewritten"));
            const std::string before = readFile(path);
            ops.failStep = step;
            XmlDocument batch;
            const XmlElement root = newList(batch);
            appendTicket(batch, root, ticketTexts(99));
            EXPECT_EQ(file->append(batch, root, failing), AppendResult::Failed);
            EXPECT_EQ(readFile(path), before);
            EXPECT_FALSE(fs::exists(DurableFile::temporaryPath(path)));
            ops.failStep = "";
        }
        appendBoth(*file, dom, 1, 2);
        EXPECT_EQ(readFile(path), dom.serialize());
    }
}

} // namespace
