#include "service/collector_document.h"

#include "platform/xml_last_element.h"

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
constexpr TicketField kTicketFields[] = {
    {"DirNumber", &TicketTexts::dirNumber},     {"initialDest", &TicketTexts::initialDest},
    {"CorrNumber", &TicketTexts::corrNumber},   {"DateOfBegin", &TicketTexts::dateOfBegin},
    {"DateOfEnd", &TicketTexts::dateOfEnd},
};

std::string listXPath()
{
    return "//" + std::string(kListElement);
}

std::optional<TicketTexts> lastTicketIn(const platform::XmlDocument& doc)
{
    const platform::XmlElement last = doc.selectFirst("(//" + std::string(kTicketElement) + ")[last()]");
    if (!last)
        return std::nullopt;
    TicketTexts ticket;
    for (const auto& field : kTicketFields)
        ticket.*field.text = doc.childText(last, field.element).value_or("");
    return ticket;
}

} // namespace

CollectorDocument::CollectorDocument(platform::XmlDocument doc, platform::XmlElement list, std::uint32_t tickets)
    : doc_(std::move(doc)), list_(list), tickets_(tickets)
{
}

std::optional<CollectorDocument> CollectorDocument::create()
{
    platform::XmlDocument doc;
    const platform::XmlElement list = doc.createElement(kListElement);
    if (!doc || !doc.setAttribute(list, kSubscriberAttribute, "all") || !doc.appendToDocument(list))
        return std::nullopt;
    return CollectorDocument(std::move(doc), list, 0);
}

CollectorDocument::LoadResult CollectorDocument::load(const std::string& path, std::size_t maxBytes)
{
    auto loaded = platform::XmlDocument::load(path, maxBytes);
    if (!loaded.document)
        return {loaded.status, std::nullopt};
    const platform::XmlElement list = loaded.document->selectFirst(listXPath());
    if (!list)
        return {platform::XmlLoadStatus::NotWellFormed, std::nullopt};
    const auto tickets = static_cast<std::uint32_t>(loaded.document->countElements(kTicketElement));
    return {platform::XmlLoadStatus::Loaded, CollectorDocument(std::move(*loaded.document), list, tickets)};
}

std::optional<TicketTexts> CollectorDocument::lastTicketOf(const std::string& path, std::size_t maxBytes)
{
    auto loaded = platform::XmlDocument::load(path, maxBytes);
    if (loaded.document)
        return lastTicketIn(*loaded.document);
    if (loaded.status != platform::XmlLoadStatus::TooLarge)
        return std::nullopt;
    std::vector<std::string> names;
    for (const auto& field : kTicketFields)
        names.emplace_back(field.element);
    const auto texts = platform::lastElementTexts(path, kTicketElement, names);
    if (!texts)
        return std::nullopt;
    TicketTexts ticket;
    for (std::size_t i = 0; i < std::size(kTicketFields); ++i)
        ticket.*kTicketFields[i].text = (*texts)[i];
    return ticket;
}

std::optional<TicketTexts> CollectorDocument::lastTicket() const
{
    return lastTicketIn(doc_);
}

bool CollectorDocument::appendTicket(const CallLogEntry& entry)
{
    const platform::XmlElement ticket = doc_.createElement(kTicketElement);
    if (!doc_.setAttribute(ticket, kSubscriberAttribute, entry.texts.dirNumber) || !doc_.appendChild(list_, ticket))
        return false;
    lastAppend_.push_back(ticket);
    for (const auto& field : kTicketFields) {
        const platform::XmlElement child = doc_.createElement(field.element);
        if (!doc_.setText(child, entry.texts.*field.text) || !doc_.appendChild(ticket, child))
            return false;
    }
    return true;
}

bool CollectorDocument::appendOldestFirst(std::span<const CallLogEntry> newestFirst)
{
    lastAppend_.clear();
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
        doc_.removeElement(ticket);
    lastAppend_.clear();
}

} // namespace kelm
