#include "../config/record_fixture.h"
#include "platform/unique_fd.h"
#include "service/kelm_metering.h"
#include "shared/call_log_answer.h"
#include "tests/soap/decoded_call_log.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace {

using kelm::CKelmMetering;
using Entry = kelm::CallLogEntry;
namespace fs = std::filesystem;

// Fails the named system call of the durable writes with EIO while failStep is set, after letting
// the first `pass` calls of it through.
class FailingOps : public kelm::platform::FileOps {
public:
    std::string failStep;
    int pass = 0;
    int rename(const std::string& from, const std::string& to) override
    {
        return fail("rename") ? -1 : FileOps::rename(from, to);
    }
    int renameNoReplace(const std::string& from, const std::string& to) override
    {
        return fail("renameNoReplace") ? -1 : FileOps::renameNoReplace(from, to);
    }
    int fsync(int fd) override { return fail("fsync") ? -1 : FileOps::fsync(fd); }
    int syncDirectory(const std::string& directory) override
    {
        return fail("syncDirectory") ? -1 : FileOps::syncDirectory(directory);
    }

private:
    bool fail(const char* step)
    {
        if (failStep != step || pass-- > 0)
            return false;
        errno = EIO;
        return true;
    }
};

// The process dies after its first `alive` steps of the durable writes: every later step does
// nothing and fails, so the disk stays as the crash left it. With linkFallback the move to a new
// name is link(2) and unlink(2), two steps, as on file systems without RENAME_NOREPLACE.
class DyingOps : public kelm::platform::FileOps {
public:
    long alive = -1; // steps left; -1 for a process that never dies
    // Above 0: the steps fail only this many times, then work again; a passing fault, not a death.
    long outage = 0;
    bool linkFallback = false;
    int createExclusive(const std::string& path, mode_t mode) override
    {
        return step() ? FileOps::createExclusive(path, mode) : -1;
    }
    ssize_t write(int fd, const char* data, size_t size) override
    {
        return step() ? FileOps::write(fd, data, size) : -1;
    }
    ssize_t copyFileRange(int in, off_t* inOffset, int out, size_t size) override
    {
        return step() ? FileOps::copyFileRange(in, inOffset, out, size) : -1;
    }
    int fsync(int fd) override { return step() ? FileOps::fsync(fd) : -1; }
    int rename(const std::string& from, const std::string& to) override
    {
        return step() ? FileOps::rename(from, to) : -1;
    }
    int renameNoReplace(const std::string& from, const std::string& to) override
    {
        if (!linkFallback)
            return step() ? FileOps::renameNoReplace(from, to) : -1;
        if (!step() || ::link(from.c_str(), to.c_str()) != 0)
            return -1;
        return step() ? ::unlink(from.c_str()) : -1;
    }
    int unlink(const std::string& path) override { return step() ? FileOps::unlink(path) : -1; }
    int syncDirectory(const std::string& directory) override { return step() ? FileOps::syncDirectory(directory) : -1; }
    bool died() const { return alive == 0; }
    bool failed() const { return failedSteps_ > 0; }

private:
    bool step()
    {
        if (alive == 0) {
            if (++failedSteps_ == outage)
                alive = -1;
            errno = EIO;
            return false;
        }
        if (alive > 0)
            --alive;
        return true;
    }

    long failedSteps_ = 0;
};

// A call numbered id: its item ID and texts derive from the number.
Entry call(int id, const std::string& dir = "201")
{
    Entry e;
    e.id = kelm::CallId{1000 + id, id};
    e.texts = {dir, "300", "0612345" + std::to_string(id), "2026-12-11 10:" + std::to_string(id),
               "2026-12-11 11:" + std::to_string(id)};
    return e;
}

// A batch as the PBX lists it: newest first, so from `newest` down to `oldest`.
std::vector<Entry> batch(int newest, int oldest)
{
    std::vector<Entry> entries;
    for (int id = newest; id >= oldest; --id)
        entries.push_back(call(id));
    return entries;
}

// A collector with metering settings of its own, as tallysvc's record holds them for it.
class Collector : public kelm::MeteringSettings, public CKelmMetering {
public:
    Collector(kelm::CKelmDebugLog& log, const std::string& programDir, const kelm::platform::Clock& clock,
              kelm::platform::FileOps& ops, std::size_t maxFileBytes)
        : CKelmMetering(static_cast<const kelm::MeteringSettings&>(*this), log, programDir, clock, ops, maxFileBytes)
    {
    }
    // One fetched call log, as the session client hands it on: decoded from the PBX's answer,
    // with its texts as the collector file stores them.
    void output(const std::vector<Entry>& entries)
    {
        kelm::test::DecodedCallLog answer(entries);
        OutputXML(kelm::readCallLog(answer.result()).entries);
    }
};

class CollectorTest : public kelm::testing::RecordFixture {
protected:
    void SetUp() override
    {
        RecordFixture::SetUp();
        log->settings.globalLogLevel = 4;
        metering = makeCollector();
    }
    std::unique_ptr<Collector> makeCollector(std::size_t maxFileBytes = kelm::store::XmlDocument::kMaxFileBytes)
    {
        return std::make_unique<Collector>(*log, programDir, clock, ops, maxFileBytes);
    }
    // The numbers of the tickets in a file, in file order, from their CorrNumber.
    std::vector<int> ticketsIn(const std::string& name)
    {
        auto loaded = kelm::store::XmlDocument::load(path(name));
        EXPECT_TRUE(loaded.document) << name;
        std::vector<int> ids;
        for (std::size_t i = 1; loaded.document; ++i) {
            const auto ticket = loaded.document->selectFirst("(//CallAccounting)[" + std::to_string(i) + "]");
            if (!ticket)
                break;
            ids.push_back(std::stoi(loaded.document->childText(ticket, "CorrNumber")->substr(7)));
        }
        return ids;
    }
    // A collector file as an earlier run left it, holding the tickets of calls from to to.
    static std::string ticketFile(int from, int to)
    {
        std::string content = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<CallAccountingList subscriber=\"all\">";
        for (int id = from; id <= to; ++id) {
            const auto& t = call(id).texts;
            content += "<CallAccounting subscriber=\"" + t.dirNumber + "\"><DirNumber>" + t.dirNumber +
                       "</DirNumber><initialDest>" + t.initialDest + "</initialDest><CorrNumber>" + t.corrNumber +
                       "</CorrNumber><DateOfBegin>" + t.dateOfBegin + "</DateOfBegin><DateOfEnd>" + t.dateOfEnd +
                       "</DateOfEnd></CallAccounting>";
        }
        return content + "</CallAccountingList>\n";
    }
    static std::vector<int> range(int from, int to)
    {
        std::vector<int> v;
        for (int i = from; i <= to; ++i)
            v.push_back(i);
        return v;
    }
    // How often each call stands in all the files of the directory.
    std::map<int, int> ticketsOnDisk() const
    {
        std::map<int, int> count;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".xml") != 0)
                continue;
            const std::string text = readFile(name);
            const std::string tag = "<CorrNumber>0612345";
            for (auto at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1))
                ++count[std::stoi(text.substr(at + tag.size()))];
        }
        return count;
    }
    static std::map<int, int> eachOnce(int calls)
    {
        std::map<int, int> once;
        for (int id = 1; id <= calls; ++id)
            once[id] = 1;
        return once;
    }
    std::size_t traceCount(const std::string& text) const
    {
        const std::string trace = readFile("LOG.txt");
        std::size_t n = 0;
        for (auto p = trace.find(text); p != std::string::npos; p = trace.find(text, p + 1))
            ++n;
        return n;
    }

    FailingOps ops;
    std::unique_ptr<Collector> metering;
    const std::string backup = "TicketCollector_20081209_183102.xml";
};

TEST_F(CollectorTest, NewCollectorFileIsTheDeclarationAndTheEmptyRoot)
{
    metering->Initialization();
    EXPECT_EQ(readFile("TicketCollector.xml"),
              "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<CallAccountingList subscriber=\"all\"/>\n");
    EXPECT_EQ(metering->ticketCount(), 0u);
    EXPECT_EQ(traceCount("DEBUG[4] CKelmMetering::OutputXML : no xml file exist."), 1u);
    EXPECT_EQ(traceCount("directory does not exist"), 0u);
}

TEST_F(CollectorTest, TicketsAreWrittenOldestFirstWithTheirFiveTexts)
{
    metering->Initialization();
    Entry odd = call(7, "2&<3");
    odd.texts.initialDest = "";
    odd.texts.corrNumber = "061234567\xE9";
    metering->output({call(9), call(8), odd});
    EXPECT_EQ(metering->ticketCount(), 3u);
    const std::string file = readFile("TicketCollector.xml");
    EXPECT_NE(file.find("<CallAccounting subscriber=\"2&amp;&lt;3\"><DirNumber>2&amp;&lt;3</DirNumber>"
                        "<initialDest/><CorrNumber>061234567\xA8\xA6</CorrNumber>"
                        "<DateOfBegin>2026-12-11 10:7</DateOfBegin><DateOfEnd>2026-12-11 11:7</DateOfEnd>"
                        "</CallAccounting><CallAccounting subscriber=\"201\">"),
              std::string::npos)
        << file;
    EXPECT_EQ(metering->lastTicket->id->timeId, 1009);
    EXPECT_EQ(traceCount("DEBUG[4] CKelmMetering::OutputXML: output to XML."), 1u);
}

TEST_F(CollectorTest, OnlyEntriesNewerThanTheRememberedOneAreWritten)
{
    struct Case {
        const char* name;
        std::vector<Entry> next;
        std::vector<int> written; // after the first batch 3, 2, 1
        std::vector<Entry> first = batch(3, 1);
    };
    Entry sameTimeOtherDiff = call(3);
    sameTimeOtherDiff.id->diffId = 99;
    sameTimeOtherDiff.texts.corrNumber = "06123458";
    // Entries without an item ID are known by their texts.
    auto withoutIds = [](std::vector<Entry> entries) {
        for (auto& e : entries)
            e.id.reset();
        return entries;
    };
    const Case cases[] = {
        {"remembered first: nothing", batch(3, 1), {}},
        {"only the remembered one: nothing", {call(3)}, {}},
        {"remembered in the middle", batch(5, 1), {4, 5}},
        {"remembered last", batch(6, 3), {4, 5, 6}},
        {"remembered absent: all", batch(9, 7), {7, 8, 9}},
        {"same timeId, other diffId is new", {sameTimeOtherDiff}, {8}},
        {"no item IDs", withoutIds(batch(5, 1)), {4, 5}, withoutIds(batch(3, 1))},
        {"no item IDs, remembered first", withoutIds(batch(3, 1)), {}, withoutIds(batch(3, 1))},
        {"item IDs, then none", withoutIds(batch(5, 1)), {4, 5}},
        {"none, then item IDs", batch(5, 1), {4, 5}, withoutIds(batch(3, 1))},
    };
    for (const auto& c : cases) {
        fs::remove(path("TicketCollector.xml"));
        auto m = makeCollector();
        m->Initialization();
        m->output(c.first);
        // Held open, the file keeps its inode: a save, however soon, puts another one under the name.
        const kelm::platform::UniqueFd savedBefore(::open(path("TicketCollector.xml").c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(savedBefore.valid()) << c.name;
        const std::size_t outputsBefore = traceCount("DEBUG[4] CKelmMetering::OutputXML: output to XML.");
        m->output(c.next);
        EXPECT_EQ(traceCount("DEBUG[4] CKelmMetering::OutputXML: output to XML."), outputsBefore + 1) << c.name;
        std::vector<int> expected = {1, 2, 3};
        expected.insert(expected.end(), c.written.begin(), c.written.end());
        EXPECT_EQ(ticketsIn("TicketCollector.xml"), expected) << c.name;
        EXPECT_EQ(m->ticketCount(), expected.size()) << c.name;
        if (c.written.empty()) {
            struct stat before {};
            struct stat now {};
            ASSERT_EQ(::fstat(savedBefore.get(), &before), 0);
            ASSERT_EQ(::stat(path("TicketCollector.xml").c_str(), &now), 0);
            EXPECT_TRUE(now.st_ino == before.st_ino && now.st_dev == before.st_dev) << c.name << ": saved again";
        }
    }
}

// What reaches OutputXML is read whole or not at all: a damaged answer writes no ticket and moves
// no remembered entry, so the next whole answer still writes each of its calls once.
TEST_F(CollectorTest, AnAnswerThatIsNotWholeWritesNothing)
{
    metering->Initialization();
    metering->output(batch(2, 1));
    const std::pair<const char*, void (*)(kelm::test::DecodedCallLog&)> damages[] = {
        {"a missing item", [](kelm::test::DecodedCallLog& a) { a.content().__ptr[1] = nullptr; }},
        {"fewer items than the total", [](kelm::test::DecodedCallLog& a) { a.result().total = 6; }},
        {"no list", [](kelm::test::DecodedCallLog& a) { a.result().content = nullptr; }},
    };
    for (const auto& [name, damage] : damages) {
        kelm::test::DecodedCallLog answer(batch(5, 1));
        damage(answer);
        metering->OutputXML(kelm::readCallLog(answer.result()).entries);
        EXPECT_EQ(ticketsIn("TicketCollector.xml"), range(1, 2)) << name;
    }
    metering->OutputXML({});
    metering->output(batch(5, 1));
    EXPECT_EQ(ticketsIn("TicketCollector.xml"), range(1, 5));
    EXPECT_EQ(traceCount("DEBUG[4] CKelmMetering::OutputXML: output to XML."), 6u);
}

TEST_F(CollectorTest, ASlidingLogOfTwoHundredIsWrittenOnceAndAGapIsReported)
{
    metering->Initialization();
    for (int newest = 200; newest <= 260; newest += 20)
        metering->output(batch(newest, newest - 199));
    EXPECT_EQ(ticketsIn("TicketCollector.xml"), range(1, 260));
    EXPECT_EQ(traceCount("calls may have been missed"), 0u);

    metering->output(batch(700, 501)); // the remembered call has left the window
    EXPECT_EQ(traceCount("DEBUG[2] CKelmMetering::OutputXML : the last call written is not in the call log, "
                         "calls may have been missed."),
              1u);
    EXPECT_EQ(metering->ticketCount(), 460u);
}

TEST_F(CollectorTest, ExistingFileIsCountedKeptAndExtendedInItsRoot)
{
    std::string tickets;
    for (int i = 0; i < 37; ++i)
        tickets +=
            "<CallAccounting subscriber=\"1\"><DirNumber>1</DirNumber><CorrNumber>x</CorrNumber></CallAccounting>";
    writeFile("TicketCollector.xml", "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<!-- by hand -->"
                                     "<CallAccountingList subscriber=\"all\">" +
                                         tickets + "</CallAccountingList>\n");
    metering->Initialization();
    EXPECT_EQ(metering->ticketCount(), 37u);
    EXPECT_EQ(traceCount("CKelmMetering::OutputXML : get current xml data."), 1u);
    metering->output({call(1)});
    const std::string file = readFile("TicketCollector.xml");
    EXPECT_NE(file.find("<!-- by hand -->"), std::string::npos);
    EXPECT_NE(file.find("</CallAccounting><CallAccounting subscriber=\"201\"><DirNumber>201</DirNumber>"),
              std::string::npos);
    EXPECT_EQ(metering->ticketCount(), 38u);
}

TEST_F(CollectorTest, CollectorDirectoryRule)
{
    fs::create_directories(dir / "tickets");
    metering->collectorDir = (dir / "tickets").string();
    metering->Initialization();
    EXPECT_TRUE(fs::exists(dir / "tickets" / "TicketCollector.xml"));

    auto missing = makeCollector();
    missing->collectorDir = (dir / "absent").string();
    missing->Initialization();
    missing->output({call(1)});
    missing->output({call(2), call(1)});
    EXPECT_TRUE(fs::exists(path("TicketCollector.xml")));
    EXPECT_EQ(traceCount("DEBUG[1] CKelmMetering::Initialization : Metering collector directory does not exist,you "
                         "should create it! KELM output collector file to current directory! \r\n"),
              3u); // at start and at each save
}

TEST_F(CollectorTest, RollOverAtTheLimitMovesTheWholeBatchIntoTheBackup)
{
    metering->maxTicket = 5;
    metering->Initialization();
    metering->output(batch(3, 1));
    metering->output(batch(7, 1)); // crosses the limit: written whole
    EXPECT_EQ(ticketsIn(backup), range(1, 7));
    EXPECT_EQ(ticketsIn("TicketCollector.xml"), std::vector<int>{});
    EXPECT_EQ(metering->ticketCount(), 0u);
    EXPECT_EQ(traceCount("CKelmMetering::FileBackup : backup xml file."), 1u);

    metering->output(batch(9, 1)); // the remembered entry survives the roll-over
    EXPECT_EQ(ticketsIn("TicketCollector.xml"), range(8, 9));
}

TEST_F(CollectorTest, LimitsOfZeroAndBelowAndRollOversWithinOneSecond)
{
    metering->maxTicket = 0;
    metering->Initialization();
    metering->output(batch(1, 1));
    metering->output(batch(2, 1));
    metering->output(batch(3, 1));
    EXPECT_EQ(ticketsIn(backup), std::vector<int>{1});
    EXPECT_EQ(ticketsIn("TicketCollector_20081209_183102_1.xml"), std::vector<int>{2});
    EXPECT_EQ(ticketsIn("TicketCollector_20081209_183102_2.xml"), std::vector<int>{3});

    fs::remove(path("TicketCollector.xml"));
    auto never = makeCollector();
    never->maxTicket = -1;
    never->Initialization();
    never->output(batch(300, 101));
    EXPECT_EQ(never->ticketCount(), 200u);
    EXPECT_FALSE(fs::exists(path("TicketCollector_20081209_183102_3.xml")));
}

TEST_F(CollectorTest, AFileAlreadyAtTheLimitIsBackedUpAfterTheNextWritingBatch)
{
    metering->maxTicket = 3;
    metering->Initialization();
    metering->maxTicket = 100;
    metering->output(batch(4, 1));
    auto restarted = makeCollector();
    restarted->maxTicket = 3;
    restarted->Initialization();
    EXPECT_EQ(restarted->ticketCount(), 4u);
    EXPECT_FALSE(fs::exists(path(backup)));
    restarted->output(batch(4, 1)); // nothing new: no save, no backup
    EXPECT_FALSE(fs::exists(path(backup)));
    restarted->output(batch(5, 1));
    EXPECT_EQ(ticketsIn(backup), range(1, 5));
}

TEST_F(CollectorTest, ARestartContinuesAfterTheLastTicketOnDisk)
{
    metering->maxTicket = 4;
    metering->Initialization();
    metering->output(batch(3, 1));

    // From the collector file.
    auto second = makeCollector();
    second->maxTicket = 4;
    second->Initialization();
    second->output(batch(5, 1)); // 4, 5 new; rolls over at 5
    EXPECT_EQ(ticketsIn(backup), range(1, 5));

    // The collector file is empty now: from the newest backup.
    auto third = makeCollector();
    third->Initialization();
    third->output(batch(7, 1));
    EXPECT_EQ(ticketsIn("TicketCollector.xml"), range(6, 7));
}

TEST_F(CollectorTest, ARestartRecognisesATicketWhoseTextsTheFileStoresDifferently)
{
    metering->Initialization();
    std::vector<Entry> entries = batch(3, 1);
    entries[0].texts.dateOfEnd = "11:3\x01\xE9"; // a control byte is stored as '?'
    metering->output(entries);

    auto restarted = makeCollector();
    restarted->Initialization();
    std::vector<Entry> next = batch(4, 1);
    next[1].texts.dateOfEnd = "11:3\x01\xE9";
    restarted->output(next);
    EXPECT_EQ(ticketsIn("TicketCollector.xml"), range(1, 4));
}

TEST_F(CollectorTest, AFailedSaveTakesTheBatchBackAndTheNextFetchWritesItOnce)
{
    metering->Initialization();
    metering->output(batch(2, 1));
    for (const char* step : {"fsync", "rename"}) {
        ops.failStep = step;
        metering->output(batch(4, 1));
        EXPECT_EQ(metering->ticketCount(), 2u) << step;
        EXPECT_EQ(ticketsIn("TicketCollector.xml"), range(1, 2)) << step;
        EXPECT_FALSE(fs::exists(path("TicketCollector.xml.tmp"))) << step;
    }
    EXPECT_EQ(traceCount("DEBUG[1] CKelmMetering::FileBackup : save xml file unsuccessfully."), 2u);
    ops.failStep = "";
    metering->output(batch(5, 1));
    EXPECT_EQ(ticketsIn("TicketCollector.xml"), range(1, 5));
}

TEST_F(CollectorTest, AFailedBackupKeepsTheFileAndIsTriedAgainWithTheNextBatch)
{
    metering->maxTicket = 3;
    metering->Initialization();
    ops.failStep = "renameNoReplace";
    metering->output(batch(3, 1));
    EXPECT_EQ(ticketsIn("TicketCollector.xml"), range(1, 3));
    EXPECT_EQ(traceCount("CKelmMetering::FileBackup : save backup xml file unsuccessfully."), 1u);
    ops.failStep = "";
    metering->output(batch(4, 1));
    EXPECT_EQ(ticketsIn(backup), range(1, 4));
    EXPECT_EQ(ticketsIn("TicketCollector.xml"), std::vector<int>{});
}

TEST_F(CollectorTest, ACrashAfterTheBackupLosesNothingAndRepeatsNothing)
{
    metering->maxTicket = 3;
    metering->Initialization();
    metering->output(batch(2, 1));
    ops.failStep = "fsync"; // the collector is saved, the roll-over's new empty file is not
    ops.pass = 1;
    metering->output(batch(3, 1));
    ops.failStep = "";
    EXPECT_EQ(ticketsIn(backup), range(1, 3));
    EXPECT_FALSE(fs::exists(path("TicketCollector.xml")));
    EXPECT_EQ(traceCount("CKelmMetering::FileBackup : update current xml file unsuccessfully."), 1u);

    auto restarted = makeCollector(); // the service died here
    restarted->Initialization();
    restarted->output(batch(4, 1));
    EXPECT_EQ(ticketsIn("TicketCollector.xml"), std::vector<int>{4});
}

TEST_F(CollectorTest, AnUnusableCollectorFileIsKeptAsideNeverLost)
{
    const std::pair<const char*, std::string> cases[] = {
        {"not well-formed", "<CallAccountingList><CallAccounting>"},
        {"no CallAccountingList", "<?xml version=\"1.0\"?><Other/>"},
        // Tickets are only ever added at the end of the root: a list inside something else is
        // not continued.
        {"CallAccountingList not the root", "<Other><CallAccountingList subscriber=\"all\"/></Other>"},
    };
    for (const auto& [name, content] : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        writeFile("TicketCollector.xml", content);
        auto m = makeCollector();
        m->Initialization();
        EXPECT_EQ(readFile("TicketCollector.damaged_20081209_183102.xml"), content) << name;
        EXPECT_EQ(traceCount("DEBUG[1] CKelmMetering::Initialization : collector file is not a call accounting "
                             "list, kept aside as TicketCollector.damaged_20081209_183102.xml."),
                  1u)
            << name;
        m->output({call(1)});
        EXPECT_EQ(ticketsIn("TicketCollector.xml"), std::vector<int>{1}) << name;
    }
}

TEST_F(CollectorTest, AnUnreadableCollectorFileIsNeverReplacedAndTheCallsWait)
{
    fs::create_directories(path("TicketCollector.xml")); // cannot be read as a file, even by root
    metering->Initialization();
    EXPECT_TRUE(fs::is_directory(path("TicketCollector.xml")));
    metering->output(batch(2, 1));
    EXPECT_TRUE(fs::is_directory(path("TicketCollector.xml")));
    EXPECT_EQ(traceCount("CKelmMetering::OutputXML : no collector file, the calls wait for the next update."), 1u);

    fs::remove(path("TicketCollector.xml"));
    metering->output(batch(3, 1)); // the file can be made now: nothing was lost
    EXPECT_EQ(ticketsIn("TicketCollector.xml"), range(1, 3));
}

// The file that becomes readable holds tickets newer than the backup remembered at start.
TEST_F(CollectorTest, ACollectorFileReadableOnlyLaterIsContinuedAfterItsLastTicket)
{
    writeFile(backup, ticketFile(1, 2));
    fs::create_directories(path("TicketCollector.xml"));
    metering->Initialization();
    fs::remove(path("TicketCollector.xml"));
    writeFile("TicketCollector.xml", ticketFile(3, 5));
    metering->output(batch(7, 1));
    EXPECT_EQ(ticketsIn("TicketCollector.xml"), range(3, 7));
    EXPECT_EQ(metering->ticketCount(), 5u);
}

// A collector that never rolls over outgrows what is loaded whole: it is kept aside, and the
// restart continues after its last ticket.
TEST_F(CollectorTest, AFileTooLargeToLoadIsKeptAsideAndItsLastTicketStillCounts)
{
    const std::size_t limit = 1000;
    ASSERT_GT(ticketFile(1, 30).size(), limit);
    const std::string aside = "TicketCollector.damaged_20081209_183102.xml";
    for (const std::string& name : {std::string("TicketCollector.xml"), backup}) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        writeFile(name, ticketFile(1, 30));
        auto m = makeCollector(limit);
        m->Initialization();
        m->output(batch(32, 1));
        EXPECT_EQ(ticketsIn("TicketCollector.xml"), range(31, 32)) << name;
        if (name == backup)
            continue;
        EXPECT_EQ(readFile(aside), ticketFile(1, 30));
        EXPECT_EQ(traceCount("DEBUG[1] CKelmMetering::Initialization : collector file is too large to load, kept "
                             "aside as " +
                             aside + "."),
                  1u);
        EXPECT_EQ(traceCount("not a call accounting list"), 0u);
    }

    // Kept aside at one start and stopped before a ticket was written: the next start still
    // continues after its last ticket.
    fs::remove_all(dir);
    fs::create_directories(dir);
    writeFile("TicketCollector.xml", ticketFile(1, 30));
    makeCollector(limit)->Initialization();
    auto restarted = makeCollector(limit);
    restarted->Initialization();
    restarted->output(batch(32, 1));
    EXPECT_EQ(ticketsIn("TicketCollector.xml"), range(31, 32));
}

// The directory is chosen at start: one that goes or comes while the service runs neither
// replaces an older file in the program directory nor splits the tickets over two files.
TEST_F(CollectorTest, TheCollectorDirectoryChosenAtStartIsKept)
{
    const std::string missingTrace = "CKelmMetering::Initialization : Metering collector directory does not exist";
    writeFile("TicketCollector.xml", ticketFile(1, 3)); // from a run without the directory
    const fs::path tickets = dir / "tickets";
    fs::create_directories(tickets);
    metering->collectorDir = tickets.string();
    metering->Initialization();
    metering->output(batch(5, 4));
    fs::remove_all(tickets);
    metering->output(batch(6, 4)); // fails: the batch waits
    EXPECT_EQ(ticketsIn("TicketCollector.xml"), range(1, 3));
    EXPECT_EQ(traceCount("CKelmMetering::FileBackup : save xml file unsuccessfully."), 1u);
    EXPECT_EQ(traceCount(missingTrace), 1u);
    fs::create_directories(tickets);
    metering->output(batch(7, 4));
    EXPECT_EQ(ticketsIn("tickets/TicketCollector.xml"), range(4, 7));

    fs::remove_all(dir);
    fs::create_directories(dir);
    auto late = makeCollector();
    late->collectorDir = tickets.string();
    late->Initialization();
    late->output(batch(1, 1));
    fs::create_directories(tickets);
    late->output(batch(2, 1));
    EXPECT_EQ(ticketsIn("TicketCollector.xml"), range(1, 2));
    EXPECT_FALSE(fs::exists(tickets / "TicketCollector.xml"));
    EXPECT_EQ(traceCount(missingTrace), 2u); // at start and at the save while it was missing
}

// A crash inside a move by link(2) and unlink(2) leaves two names of one file.
TEST_F(CollectorTest, AnInterruptedMoveIsFinishedAtStart)
{
    const struct {
        std::string other;
        std::vector<int> collector; // after the next batch, 5 down to 1
    } cases[] = {
        {backup, range(4, 5)},
        {"TicketCollector.damaged_20081209_183102_1.xml", range(4, 5)},
        {"copy.xml", range(1, 5)}, // a link of someone else's: the collector file stays
    };
    for (const auto& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        writeFile(c.other, ticketFile(1, 3));
        fs::create_hard_link(path(c.other), path("TicketCollector.xml"));
        auto m = makeCollector();
        m->Initialization();
        m->output(batch(5, 1));
        EXPECT_EQ(ticketsIn("TicketCollector.xml"), c.collector) << c.other;
        EXPECT_EQ(ticketsIn(c.other), range(1, 3)) << c.other;
        EXPECT_EQ(traceCount("an interrupted move is finished"), c.other == "copy.xml" ? 0u : 1u) << c.other;
    }
}

// Someone else writes into the collector file while the service runs: the save does not splice
// into bytes it no longer knows; the file is read again, kept aside if it is no collector file
// now, and no ticket is lost or written twice.
TEST_F(CollectorTest, AFileChangedUnderTheRunningCollectorIsReadAgain)
{
    const struct {
        const char* name;
        std::string content;        // written in place over the collector file
        std::vector<int> collector; // after the next two batches
    } cases[] = {
        {"still a collector file", ticketFile(1, 3) + "<!-- checked -->\n", range(1, 6)},
        {"cut short", ticketFile(1, 3).substr(0, 200), range(4, 6)},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        auto m = makeCollector();
        m->Initialization();
        m->output(batch(3, 1));
        std::ofstream(path("TicketCollector.xml"), std::ios::binary | std::ios::trunc) << c.content;

        m->output(batch(5, 1)); // the save refuses; the calls wait
        EXPECT_EQ(readFile("TicketCollector.xml"), c.content) << c.name;
        EXPECT_EQ(traceCount("DEBUG[2] CKelmMetering::FileBackup : collector file was changed by someone else; it is "
                             "read again with the next update."),
                  1u)
            << c.name;
        m->output(batch(6, 1));
        EXPECT_EQ(ticketsIn("TicketCollector.xml"), c.collector) << c.name;
        EXPECT_EQ(m->ticketCount(), c.collector.size()) << c.name;
        EXPECT_EQ(fs::exists(path("TicketCollector.damaged_20081209_183102.xml")), c.collector.front() == 4) << c.name;
    }
    EXPECT_NE(readFile("TicketCollector.damaged_20081209_183102.xml").find("<CallAccountingList"), std::string::npos);
}

// Another file comes to stand under the collector's name while the service runs: a copy put back
// by rename, or a share mounted over the directory after the start. Its tickets are kept and
// continued; the tickets already written stay where the other party put them.
TEST_F(CollectorTest, AnotherFileUnderTheCollectorsNameIsContinuedNeverReplaced)
{
    metering->Initialization();
    metering->output(batch(3, 1));
    fs::rename(path("TicketCollector.xml"), path("moved.xml"));
    writeFile("restored.xml", ticketFile(101, 102));
    fs::rename(path("restored.xml"), path("TicketCollector.xml"));

    metering->output(batch(5, 1)); // refused: the file is read again
    EXPECT_EQ(ticketsIn("TicketCollector.xml"), (std::vector<int>{101, 102}));
    metering->output(batch(6, 1));
    EXPECT_EQ(ticketsIn("TicketCollector.xml"), (std::vector<int>{101, 102, 4, 5, 6}));
    EXPECT_EQ(metering->ticketCount(), 5u);
    EXPECT_EQ(ticketsIn("moved.xml"), range(1, 3));
}

// The new collector file of the start or of a roll-over could not be written, and another file
// comes to stand under its name before the next save: that one is continued, not replaced.
TEST_F(CollectorTest, AnotherFileWhereTheNewCollectorFileFailedIsContinued)
{
    const struct {
        const char* name;
        int maxTicket;
        int firstBatch;             // written before the new file fails, 0 for none
        std::vector<int> collector; // after two more batches, up to 5
    } cases[] = {
        {"at start", 2000, 0, {101, 102, 1, 2, 3, 4, 5}},
        {"at a roll-over", 3, 3, {101, 102, 4, 5}},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        auto m = makeCollector();
        m->maxTicket = c.maxTicket;
        if (c.firstBatch == 0) {
            ops.failStep = "fsync";
            m->Initialization();
        } else {
            m->Initialization();
            ops.failStep = "fsync"; // the collector is saved, the roll-over's new empty file is not
            ops.pass = 1;
            m->output(batch(c.firstBatch, 1));
        }
        ops.failStep = "";
        m->maxTicket = 2000; // no second roll-over here
        ASSERT_FALSE(fs::exists(path("TicketCollector.xml"))) << c.name;
        writeFile("TicketCollector.xml", ticketFile(101, 102));

        m->output(batch(4, 1));
        m->output(batch(5, 1));
        EXPECT_EQ(ticketsIn("TicketCollector.xml"), c.collector) << c.name;
        if (c.firstBatch != 0) {
            EXPECT_EQ(ticketsIn(backup), range(1, 3)) << c.name;
        }
    }
}

// The directory sync after the rename fails: the new bytes may stand under the name, but the save
// counts as failed and the batch comes again. It must be written once, and not be taken for
// someone else's file.
TEST_F(CollectorTest, AFailedDirectorySyncWritesTheBatchOnceWithTheNextFetch)
{
    metering->Initialization();
    metering->output(batch(2, 1));
    ops.failStep = "syncDirectory";
    metering->output(batch(4, 1));
    ops.failStep = "";
    EXPECT_EQ(metering->ticketCount(), 2u);
    metering->output(batch(5, 1));
    EXPECT_EQ(ticketsIn("TicketCollector.xml"), range(1, 5));
    EXPECT_EQ(traceCount("changed by someone else"), 0u);

    auto restarted = makeCollector(); // or the service stops after the failed save
    ops.failStep = "syncDirectory";
    restarted->Initialization();
    restarted->output(batch(7, 1));
    ops.failStep = "";
    restarted.reset();
    restarted = makeCollector();
    restarted->Initialization();
    restarted->output(batch(8, 1));
    EXPECT_EQ(ticketsIn("TicketCollector.xml"), range(1, 8));
}

// The service is killed at each step of a save, of a roll-over and of the start in turn; the next
// start continues from what the disk holds. Every call ends up in exactly one ticket, counted over
// the collector file, its backups and the files kept aside.
TEST_F(CollectorTest, AKillAtAnyStepOfTheFileWorkLosesNothingAndRepeatsNothing)
{
    const struct {
        const char* name;
        bool linkFallback;
        std::string before; // the collector file before the first start
    } cases[] = {
        {"save and roll-over", false, ""},
        {"save and roll-over, moves by link", true, ""},
        {"a file kept aside at start", false, ticketFile(1, 30)},
        {"a file kept aside at start, moves by link", true, ticketFile(1, 30)},
    };
    for (const auto& c : cases) {
        bool died = true;
        for (long alive = 0; died; ++alive) {
            SCOPED_TRACE(std::string(c.name) + ", killed after step " + std::to_string(alive));
            fs::remove_all(dir);
            fs::create_directories(dir);
            if (!c.before.empty())
                writeFile("TicketCollector.xml", c.before);
            DyingOps dying;
            dying.linkFallback = c.linkFallback;
            const int first = c.before.empty() ? 0 : 30;
            {
                auto killed = std::make_unique<Collector>(*log, programDir, clock, dying, 3000);
                killed->maxTicket = 5;
                if (!c.before.empty())
                    dying.alive = alive;
                killed->Initialization();
                killed->output(batch(first + 3, 1));
                dying.alive = dying.alive < 0 ? alive : dying.alive;
                killed->output(batch(first + 7, 1)); // crosses the limit
                killed->output(batch(first + 8, 1)); // into the new collector file
                died = dying.died();
            }
            DyingOps healthy;
            healthy.linkFallback = c.linkFallback;
            auto restarted = std::make_unique<Collector>(*log, programDir, clock, healthy, 3000);
            restarted->maxTicket = 5;
            restarted->Initialization();
            restarted->output(batch(first + 10, 1));
            EXPECT_EQ(ticketsOnDisk(), eachOnce(first + 10));
        }
    }
}

// A passing fault (a full disk, a directory briefly unwritable, an I/O error) at any step of the
// file work, for one step or several, while the service runs on or is restarted afterwards: no
// call is lost and none is written twice.
TEST_F(CollectorTest, APassingFaultAtAnyStepLosesNothingAndRepeatsNothing)
{
    for (const long outage : {1L, 2L, 3L, 6L, 12L}) {
        for (const bool restart : {false, true}) {
            bool failed = true;
            for (long alive = 0; failed; ++alive) {
                SCOPED_TRACE("after step " + std::to_string(alive) + ", " + std::to_string(outage) + " steps fail" +
                             (restart ? ", then a restart" : ""));
                fs::remove_all(dir);
                fs::create_directories(dir);
                DyingOps faulty;
                faulty.alive = alive;
                faulty.outage = outage;
                auto m = std::make_unique<Collector>(*log, programDir, clock, faulty, 3000);
                m->maxTicket = 5;
                m->Initialization();
                m->output(batch(3, 1));
                m->output(batch(7, 1)); // crosses the limit
                m->output(batch(8, 1));
                m->output(batch(9, 1));
                failed = faulty.failed();
                if (restart) {
                    m = makeCollector(3000);
                    m->maxTicket = 5;
                    m->Initialization();
                }
                for (int fetch = 0; fetch < 8; ++fetch) // until the fault has passed
                    m->output(batch(12, 1));
                EXPECT_EQ(ticketsOnDisk(), eachOnce(12));
            }
        }
    }
}

// The bytes the collector file had when the whole document was kept in memory and saved at every
// batch: a file of 100000 tickets from then is restarted from, appended to and rolled over, and
// every file comes out as the save of the whole document would have written it.
TEST_F(CollectorTest, AFileOf100000TicketsIsContinuedAndRolledOverWithTheBytesOfTheWholeDocument)
{
    // Calls with texts GBK has, lacks, and markup among plain ones.
    const auto varied = [](int id) {
        return call(id, id % 7 == 0 ? "Ren\xE9 Mu\xF1oz <&>" : id % 11 == 0 ? "\xC0\xDF\xFF\x80" : "201");
    };
    const auto variedBatch = [&](int newest, int oldest) {
        std::vector<Entry> entries;
        for (int id = newest; id >= oldest; --id)
            entries.push_back(varied(id));
        return entries;
    };
    // The whole document, as the collector kept it in memory, and the way it added a ticket.
    kelm::store::XmlDocument whole;
    const auto list = whole.createElement("CallAccountingList");
    ASSERT_TRUE(whole.setAttribute(list, "subscriber", "all") && whole.appendToDocument(list));
    const auto appendToWhole = [&](kelm::store::XmlDocument& doc, kelm::store::XmlElement root, int from, int to) {
        for (int id = from; id <= to; ++id) {
            const auto& t = varied(id).texts;
            const auto ticket = doc.createElement("CallAccounting");
            ASSERT_TRUE(doc.setAttribute(ticket, "subscriber", t.dirNumber) && doc.appendChild(root, ticket));
            const std::pair<const char*, const std::string*> children[] = {{"DirNumber", &t.dirNumber},
                                                                           {"initialDest", &t.initialDest},
                                                                           {"CorrNumber", &t.corrNumber},
                                                                           {"DateOfBegin", &t.dateOfBegin},
                                                                           {"DateOfEnd", &t.dateOfEnd}};
            for (const auto& [name, text] : children) {
                const auto child = doc.createElement(name);
                ASSERT_TRUE(doc.setText(child, *text) && doc.appendChild(ticket, child));
            }
        }
    };
    appendToWhole(whole, list, 1, 100000);
    writeFile("TicketCollector.xml", *whole.serialize());

    // Where two files first differ; a whole file in a failure message would say nothing.
    const auto sameAs = [&](const std::string& name, const kelm::store::XmlDocument& doc) {
        const std::string file = readFile(name);
        const std::string expected = doc.serialize().value();
        const auto at = std::mismatch(file.begin(), file.end(), expected.begin(), expected.end());
        if (at.first == file.end() && at.second == expected.end())
            return ::testing::AssertionSuccess();
        const auto offset = static_cast<std::size_t>(at.first - file.begin());
        return ::testing::AssertionFailure() << name << " differs at byte " << offset << " of " << file.size() << ": "
                                             << file.substr(offset, 80) << " / " << expected.substr(offset, 80);
    };

    metering->maxTicket = 100150;
    metering->Initialization();
    EXPECT_EQ(metering->ticketCount(), 100000u);
    metering->output(variedBatch(100100, 99990)); // continues after the last ticket on disk
    appendToWhole(whole, list, 100001, 100100);
    EXPECT_TRUE(sameAs("TicketCollector.xml", whole));

    metering->output(variedBatch(100200, 100050)); // crosses the limit: rolls over
    appendToWhole(whole, list, 100101, 100200);
    EXPECT_TRUE(sameAs(backup, whole));
    EXPECT_EQ(readFile("TicketCollector.xml"),
              "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<CallAccountingList subscriber=\"all\"/>\n");

    auto restarted = makeCollector(); // from the new file and the backup's last ticket
    restarted->Initialization();
    restarted->output(variedBatch(100211, 100190));
    kelm::store::XmlDocument fresh;
    const auto freshList = fresh.createElement("CallAccountingList");
    ASSERT_TRUE(fresh.setAttribute(freshList, "subscriber", "all") && fresh.appendToDocument(freshList));
    appendToWhole(fresh, freshList, 100201, 100211);
    EXPECT_TRUE(sameAs("TicketCollector.xml", fresh));
    EXPECT_EQ(restarted->ticketCount(), 11u);
}

} // namespace
