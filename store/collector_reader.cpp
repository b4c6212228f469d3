/*
 * Reads a collector file as a stream: the prolog is scanned first to refuse a document type and to
 * learn the declared encoding, then a TranscodingInput hands UTF-8 to an xmlTextReader. The loop
 * checks that the root is the list element and counts every ticket element below it. For tickets
 * at or after firstWanted it builds a Ticket by expanding only that ticket's subtree. FirstError
 * keeps the first parser error for the message, and the status is settled after the loop.
 */
#include "store/collector_reader.h"

#include "store/internal/transcoding_input.h"
#include "store/internal/xml_file_input.h"
#include "store/internal/xml_text.h"

#include <libxml/xmlreader.h>
#include <memory>

namespace kelm::store {

namespace {

namespace layout = ticket_layout;

bool isNamed(const xmlNode* node, std::string_view name)
{
    return node->ns == nullptr && node->name != nullptr && name == reinterpret_cast<const char*>(node->name);
}

// Takes ownership of content and frees it, and a null content gives an empty text. The flag is
// only ever ORed in, so one escaped byte anywhere marks the whole ticket.
std::string textOf(xmlChar* content, bool& unconverted)
{
    if (content == nullptr)
        return {};
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    unconverted = restoreUnconvertedBytes(text) || unconverted;
    return text;
}

Ticket ticketOf(const xmlNode* element)
{
    Ticket ticket;
    const std::string subscriber(layout::kSubscriber);
    if (xmlHasNsProp(element, BAD_CAST subscriber.c_str(), nullptr) != nullptr)
        ticket.subscriber = textOf(xmlGetNoNsProp(element, BAD_CAST subscriber.c_str()), ticket.unconverted);
    for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        for (std::size_t i = 0; i < layout::kFields.size(); ++i) {
            // The first of each name, as the service reads the last ticket back.
            if (!ticket.texts[i] && isNamed(child, layout::kFields[i]))
                ticket.texts[i] = textOf(xmlNodeGetContent(child), ticket.unconverted);
        }
    }
    return ticket;
}

struct FirstError {
    std::string text;

    static void take(void* self, xmlErrorPtr error)
    {
        auto* first = static_cast<FirstError*>(self);
        if (error == nullptr || !first->text.empty() || error->level < XML_ERR_ERROR)
            return;
        std::string message = error->message != nullptr ? error->message : "unknown error";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        first->text = "line " + std::to_string(error->line) + ": " + message;
    }
};

struct ReaderFree {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};

} // namespace

FileRead readCollectorFile(int fd, std::uint64_t firstWanted, const TicketVisitor& visit)
{
    xml_text::initLibrary();
    const xml_text::QuietErrors quiet;
    FileRead result;
    const auto prolog = xml_file_input::scanProlog(fd);
    if (prolog.unreadable) {
        result.status = FileRead::Status::Unreadable;
        return result;
    }
    if (prolog.documentType) {
        result.status = FileRead::Status::DocumentType;
        result.detail = "it has a document type declaration";
        return result;
    }
    // Without a declaration the file is UTF-8 (or UTF-16 with its byte-order mark, which iconv
    // takes as well).
    const std::string encoding = prolog.encoding.empty() ? "UTF-8" : prolog.encoding;
    result.encoding = encoding;
    TranscodingInput input(fd, encoding);
    if (!input.valid()) {
        result.status = FileRead::Status::UnknownEncoding;
        result.detail = "its encoding " + encoding + " is not known here";
        return result;
    }
    std::unique_ptr<xmlTextReader, ReaderFree> reader(
        xmlReaderForIO(TranscodingInput::read, nullptr, &input, nullptr, nullptr,
                       xml_file_input::kReadOptions | XML_PARSE_IGNORE_ENC));
    if (!reader) {
        result.status = FileRead::Status::Unreadable;
        return result;
    }
    FirstError error;
    xmlTextReaderSetStructuredErrorHandler(reader.get(), FirstError::take, &error);

    bool rootSeen = false;
    int rc = xmlTextReaderRead(reader.get());
    while (rc == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        if (type == XML_READER_TYPE_DOCUMENT_TYPE) {
            result.status = FileRead::Status::DocumentType;
            result.detail = "it has a document type declaration";
            return result;
        }
        if (type != XML_READER_TYPE_ELEMENT) {
            rc = xmlTextReaderRead(reader.get());
            continue;
        }
        const xmlNode* node = xmlTextReaderCurrentNode(reader.get());
        if (!rootSeen) {
            rootSeen = true;
            if (node == nullptr || !isNamed(node, layout::kList)) {
                result.status = FileRead::Status::NotCollector;
                result.detail = "its root element is not " + std::string(layout::kList);
                return result;
            }
            rc = xmlTextReaderRead(reader.get());
            continue;
        }
        // A non-ticket element is entered with Read, so ticket elements nested inside it are found
        // as well.
        if (node == nullptr || !isNamed(node, layout::kTicket)) {
            rc = xmlTextReaderRead(reader.get());
            continue;
        }
        // A ticket counts once it is read whole.
        const std::uint64_t index = result.tickets;
        // With firstWanted 2, for example, the first two tickets are only counted, and the third
        // is expanded and visited with index 2.
        if (index >= firstWanted) {
            const xmlNode* ticket = xmlTextReaderExpand(reader.get());
            // The break leaves rc at 1, so the checks after the loop report the file as not
            // well-formed.
            if (ticket == nullptr)
                break;
            ++result.tickets;
            // result.tickets already includes this ticket when the visitor stops the reading, and
            // the rest of the file is neither read nor checked.
            if (!visit(index, ticketOf(ticket))) {
                result.stopped = true;
                return result;
            }
        } else {
            ++result.tickets;
        }
        // Next moves past the ticket's subtree, whether it was expanded or not. So skipped tickets
        // are never built, and a ticket inside a ticket is not counted.
        rc = xmlTextReaderNext(reader.get());
    }
    // A read failure takes precedence over a parse fault. Otherwise rc -1, a kept error or no root
    // at all gives NotWellFormed.
    if (input.failed()) {
        result.status = FileRead::Status::Unreadable;
    } else if (rc != 0 || !error.text.empty() || !rootSeen) {
        result.status = FileRead::Status::NotWellFormed;
        result.detail = error.text.empty() ? "no root element" : error.text;
    }
    return result;
}

} // namespace kelm::store
