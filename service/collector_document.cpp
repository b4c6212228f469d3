#include "service/collector_document.h"

#include "store/ticket_layout.h"

#include <algorithm>
#include <array>

namespace kelm {

namespace {

namespace layout = store::ticket_layout;

// The text of the call that each field of a ticket holds.
constexpr auto kTextOf = [] {
    std::array<std::string TicketTexts::*, layout::kFields.size()> textOf{};
    textOf[layout::DirNumber] = &TicketTexts::dirNumber;
    textOf[layout::InitialDest] = &TicketTexts::initialDest;
    textOf[layout::CorrNumber] = &TicketTexts::corrNumber;
    textOf[layout::DateOfBegin] = &TicketTexts::dateOfBegin;
    textOf[layout::DateOfEnd] = &TicketTexts::dateOfEnd;
    return textOf;
}();
static_assert(std::find(kTextOf.begin(), kTextOf.end(), nullptr) == kTextOf.end(), "a field without its text");

std::optional<TicketTexts> ticketOf(const std::optional<std::vector<std::string>>& texts)
{
    if (!texts)
        return std::nullopt;
    TicketTexts ticket;
    for (std::size_t i = 0; i < kTextOf.size(); ++i)
        ticket.*kTextOf[i] = (*texts)[i];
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
    CollectorDocument created(path, std::nullopt, 0, std::nullopt);
    if (!created.ensureBatch())
        return std::nullopt;
    return created;
}

CollectorDocument::LoadResult CollectorDocument::load(const std::string& path, std::uint64_t maxBytes)
{
    auto opened = store::XmlListFile::open(path, layout::listNames(), maxBytes);
    if (opened.read.status != store::XmlLoadStatus::Loaded)
        return {opened.read.status, std::nullopt};
    if (!opened.file)
        return {store::XmlLoadStatus::NotWellFormed, std::nullopt};
    const auto tickets = static_cast<std::uint32_t>(opened.read.entries);
    return {store::XmlLoadStatus::Loaded,
            CollectorDocument(path, std::move(opened.file), tickets, ticketOf(opened.read.lastEntry))};
}

std::optional<TicketTexts> CollectorDocument::lastTicketOf(const std::string& path)
{
    return ticketOf(store::XmlListFile::read(path, layout::listNames()).lastEntry);
}

// The root that new tickets go into: a new file's own, or one that only carries the tickets of a
// batch to a file on disk.
bool CollectorDocument::ensureBatch()
{
    if (batch_)
        return true;
    store::XmlDocument doc;
    const store::XmlElement list = doc.createElement(layout::kList);
    if (!doc || !doc.setAttribute(list, layout::kSubscriber, "all") || !doc.appendToDocument(list))
        return false;
    batch_ = std::move(doc);
    batchList_ = list;
    return true;
}

bool CollectorDocument::appendTicket(const CallLogEntry& entry)
{
    store::XmlDocument& doc = *batch_;
    const store::XmlElement ticket = doc.createElement(layout::kTicket);
    if (!doc.setAttribute(ticket, layout::kSubscriber, entry.texts.dirNumber) || !doc.appendChild(batchList_, ticket))
        return false;
    lastAppend_.push_back(ticket);
    for (std::size_t i = 0; i < kTextOf.size(); ++i) {
        const store::XmlElement child = doc.createElement(layout::kFields[i]);
        if (!doc.setText(child, entry.texts.*kTextOf[i]) || !doc.appendChild(ticket, child))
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
    for (auto entry = newestFirst.rbegin(); entry != newestFirst.rend(); ++entry) {
        if (!appendTicket(*entry)) {
            removeLastAppend();
            return false;
        }
    }
    tickets_ += static_cast<std::uint32_t>(lastAppend_.size());
    return true;
}

void CollectorDocument::takeBackLastAppend()
{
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
        file_ = store::XmlListFile::create(path_, *batch_, layout::listNames(), files, &nameTaken);
        if (!file_)
            return nameTaken ? SaveResult::Changed : SaveResult::NotSaved;
    } else {
        if (!ensureBatch())
            return SaveResult::NotSaved;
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
    lastAppend_.clear();
    return SaveResult::Saved;
}

} // namespace kelm
