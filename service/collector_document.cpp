/*
 * Keeps a collector file's ticket count and its pending tickets consistent. create starts with no
 * file on disk, and load opens one through XmlListFile, taking the entry count and the last entry.
 * New tickets are built in an in-memory batch document rooted at batchList_, and lastAppend_
 * records the tickets of the latest append so they can be detached again. save either creates the
 * file from the batch or appends the batch to the open file, then drops the batch. kTicketFields
 * drives both writing and reading, so one table fixes the ticket layout.
 */
#include "service/collector_document.h"

#include <string_view>

namespace kelm {

namespace {

constexpr std::string_view kListElement = "CallAccountingList";
constexpr std::string_view kTicketElement = "CallAccounting";
constexpr std::string_view kSubscriberAttribute = "subscriber";

// A ticket's child elements in file order, and the text of the call that each one holds.
struct TicketField {
    std::string_view element;
    std::string TicketTexts::*text;
};
// Positions in this table are shared. listNames() passes the elements in this order, ticketOf
// reads the texts back by the same index, and appendTicket writes the children in it. For example,
// index 3 is DateOfBegin.
constexpr TicketField kTicketFields[] = {
    {"DirNumber", &TicketTexts::dirNumber},   {"initialDest", &TicketTexts::initialDest},
    {"CorrNumber", &TicketTexts::corrNumber}, {"DateOfBegin", &TicketTexts::dateOfBegin},
    {"DateOfEnd", &TicketTexts::dateOfEnd},
};

const store::XmlListNames& listNames()
{
    // A function-local static is built on the first call and then shared by every later caller.
    static const store::XmlListNames names = [] {
        store::XmlListNames n{std::string(kListElement), std::string(kTicketElement), {}};
        for (const auto& field : kTicketFields)
            n.fields.emplace_back(field.element);
        return n;
    }();
    return names;
}

std::optional<TicketTexts> ticketOf(const std::optional<std::vector<std::string>>& texts)
{
    if (!texts)
        return std::nullopt;
    TicketTexts ticket;
    // Indexes texts by field position, which requires the reader to return one text per name in
    // listNames().fields.
    for (std::size_t i = 0; i < std::size(kTicketFields); ++i)
        ticket.*kTicketFields[i].text = (*texts)[i];
    return ticket;
}

} // namespace

CollectorDocument::CollectorDocument(std::string path, std::optional<store::XmlListFile> file, std::uint32_t tickets,
                                     std::optional<TicketTexts> lastTicket)
    : path_(std::move(path)), file_(std::move(file)), tickets_(tickets), lastTicket_(std::move(lastTicket))
{
}

std::optional<CollectorDocument> CollectorDocument::create(const std::string& path)
{
    // The new document has no file and counts zero tickets. ensureBatch builds the root, so even
    // an empty document can be saved.
    CollectorDocument created(path, std::nullopt, 0, std::nullopt);
    if (!created.ensureBatch())
        return std::nullopt;
    return created;
}

CollectorDocument::LoadResult CollectorDocument::load(const std::string& path, std::uint64_t maxBytes)
{
    auto opened = store::XmlListFile::open(path, listNames(), maxBytes);
    if (opened.read.status != store::XmlLoadStatus::Loaded)
        return {opened.read.status, std::nullopt};
    // A Loaded status without a file is reported as NotWellFormed, so callers only have to handle
    // the status.
    if (!opened.file)
        return {store::XmlLoadStatus::NotWellFormed, std::nullopt};
    const auto tickets = static_cast<std::uint32_t>(opened.read.entries);
    return {store::XmlLoadStatus::Loaded,
            CollectorDocument(path, std::move(opened.file), tickets, ticketOf(opened.read.lastEntry))};
}

std::optional<TicketTexts> CollectorDocument::lastTicketOf(const std::string& path)
{
    return ticketOf(store::XmlListFile::read(path, listNames()).lastEntry);
}

// The root that new tickets go into: a new file's own, or one that only carries the tickets of a
// batch to a file on disk.
bool CollectorDocument::ensureBatch()
{
    // Idempotent. After a successful save resets batch_, the next call builds a fresh root.
    if (batch_)
        return true;
    store::XmlDocument doc;
    const store::XmlElement list = doc.createElement(kListElement);
    // On any failure batch_ stays empty, so the next call tries again from scratch.
    if (!doc || !doc.setAttribute(list, kSubscriberAttribute, "all") || !doc.appendToDocument(list))
        return false;
    batch_ = std::move(doc);
    batchList_ = list;
    return true;
}

bool CollectorDocument::appendTicket(const CallLogEntry& entry)
{
    // Requires batch_ to be set; appendOldestFirst calls ensureBatch first.
    store::XmlDocument& doc = *batch_;
    const store::XmlElement ticket = doc.createElement(kTicketElement);
    if (!doc.setAttribute(ticket, kSubscriberAttribute, entry.texts.dirNumber) || !doc.appendChild(batchList_, ticket))
        return false;
    // The ticket is recorded as soon as it hangs under the root, before its children are added. A
    // later child failure can then still detach the partial ticket through removeLastAppend.
    lastAppend_.push_back(ticket);
    for (const auto& field : kTicketFields) {
        const store::XmlElement child = doc.createElement(field.element);
        if (!doc.setText(child, entry.texts.*field.text) || !doc.appendChild(ticket, child))
            return false;
    }
    return true;
}

bool CollectorDocument::appendOldestFirst(std::span<const CallLogEntry> newestFirst)
{
    lastAppend_.clear();
    if (!ensureBatch())
        return false;
    lastAppend_.reserve(newestFirst.size());
    // Walks the entries backwards. For newestFirst = [C, B, A], the tickets are appended as A, B,
    // C, so the newest comes last.
    for (auto entry = newestFirst.rbegin(); entry != newestFirst.rend(); ++entry) {
        if (!appendTicket(*entry)) {
            removeLastAppend();
            return false;
        }
    }
    // The count grows only once every ticket is appended. A failed append leaves tickets_ as it
    // was.
    tickets_ += static_cast<std::uint32_t>(lastAppend_.size());
    return true;
}

void CollectorDocument::takeBackLastAppend()
{
    // lastAppend_ is cleared by a successful save, so calling this after a save subtracts zero and
    // removes nothing.
    tickets_ -= static_cast<std::uint32_t>(lastAppend_.size());
    removeLastAppend();
}

void CollectorDocument::removeLastAppend()
{
    for (const auto& ticket : lastAppend_)
        batch_->removeElement(ticket);
    lastAppend_.clear();
}

CollectorDocument::SaveResult CollectorDocument::save(const platform::DurableFile& files)
{
    if (!file_) {
        // A new file is written whole: it holds only what is in memory. A file that came to stand
        // under its name meanwhile is someone else's, with tickets of its own.
        if (!ensureBatch())
            return SaveResult::NotSaved;
        bool nameTaken = false;
        // The batch is written as the whole file. nameTaken tells a file that appeared under path
        // meanwhile (Changed) apart from other failures.
        file_ = store::XmlListFile::create(path_, *batch_, listNames(), files, &nameTaken);
        if (!file_)
            return nameTaken ? SaveResult::Changed : SaveResult::NotSaved;
    } else {
        if (!ensureBatch())
            return SaveResult::NotSaved;
        // Hands the batch root to the open file. Changed means the file on disk no longer matches
        // what was read or last saved.
        switch (file_->append(*batch_, batchList_, files)) {
        case store::XmlListFile::AppendResult::Appended:
            break;
        case store::XmlListFile::AppendResult::Failed:
            return SaveResult::NotSaved;
        case store::XmlListFile::AppendResult::Changed:
            return SaveResult::Changed;
        }
    }
    // On disk now: the next batch begins empty.
    batch_.reset();
    batchList_ = {};
    // The tickets are saved, so there is nothing left for takeBackLastAppend to undo.
    lastAppend_.clear();
    return SaveResult::Saved;
}

} // namespace kelm
