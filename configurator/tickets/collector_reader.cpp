/*
 * Reads one collector file in two passes over the same descriptor. readProlog runs a SAX parser on
 * the raw bytes that stops at the root element or at a document type, to learn the declared
 * encoding. readCollectorFile then reads a TranscodingInput, which converts from that encoding,
 * through an xmlTextReader. It checks the root and hands each ticket, expanded and turned into a
 * Ticket by ticketOf, to the visitor. QuietThreadErrors mutes the thread's libxml2 error handler
 * for the whole call, and FirstError keeps the first error for the result's detail.
 */
#include "configurator/tickets/collector_reader.h"

#include "configurator/tickets/transcoding_input.h"

#include <cerrno>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace kelm::tickets {

namespace {

constexpr const char* kList = "CallAccountingList";
constexpr const char* kTicket = "CallAccounting";
constexpr const char* kSubscriber = "subscriber";

// No NOENT, DTDLOAD or HUGE: nothing from outside the file, nothing expanded.
constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// call_once makes readers on several threads initialise libxml2 exactly once.
void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// An element of the same local name in a namespace does not match.
bool isNamed(const xmlNode* node, const char* name)
{
    return node->ns == nullptr && xmlStrEqual(node->name, BAD_CAST name) != 0;
}

// What the prolog says, read by a parser that stops at the root or at a document type, before the
// type's internal subset is parsed.
struct Prolog {
    bool documentType = false;
    bool unreadable = false;
    std::string encoding;
};

// libxml2's input callback over the raw bytes. pread from its own offset leaves the descriptor's
// position alone; 0 means end of file, and failed tells a read error from that end.
struct RawSource {
    int fd;
    off_t offset = 0;
    bool failed = false;

    static int read(void* self, char* buffer, int size)
    {
        auto* source = static_cast<RawSource*>(self);
        for (;;) {
            const ssize_t n = ::pread(source->fd, buffer, static_cast<size_t>(size), source->offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                source->failed = true;
                return -1;
            }
            source->offset += n;
            return static_cast<int>(n);
        }
    }
};

// Called when the DOCTYPE is met, before its internal subset is parsed, so no declaration in it is
// processed. _private is the Prolog set in readProlog.
void stopAtDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    static_cast<Prolog*>(parser->_private)->documentType = true;
    xmlStopParser(parser);
}

// The first start tag ends the pass; by then the XML declaration, and with it the encoding, has
// been read.
void stopAtRoot(void* context, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                const xmlChar**)
{
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

void ignoreError(void*, xmlErrorPtr) {}

// Errors raised outside a parser's own handler (a conversion, an I/O failure) go to this thread's
// handler; the reader says what went wrong through its result, so a broken file leaves no noise.
class QuietThreadErrors {
public:
    // Saves this thread's structured handler and context and restores them in the destructor, so
    // every early return of the reader gives them back.
    QuietThreadErrors() : handler_(xmlStructuredError), context_(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(nullptr, ignoreError);
    }
    ~QuietThreadErrors() { xmlSetStructuredErrorFunc(context_, handler_); }
    QuietThreadErrors(const QuietThreadErrors&) = delete;
    QuietThreadErrors& operator=(const QuietThreadErrors&) = delete;

private:
    xmlStructuredErrorFunc handler_;
    void* context_;
};

// A parse error in the prolog is not reported here; unreadable is set only by a failed read, and
// the reading pass meets the fault again.
Prolog readProlog(int fd)
{
    Prolog prolog;
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.internalSubset = stopAtDocumentType;
    sax.startElementNs = stopAtRoot;
    sax.serror = ignoreError;
    RawSource source{fd};
    xmlParserCtxtPtr parser =
        xmlCreateIOParserCtxt(&sax, nullptr, RawSource::read, nullptr, &source, XML_CHAR_ENCODING_NONE);
    if (parser == nullptr) {
        prolog.unreadable = true;
        return prolog;
    }
    parser->_private = &prolog;
    xmlCtxtUseOptions(parser, kOptions);
    xmlParseDocument(parser);
    // The declared name: the texts are converted from it, whatever libxml2 would have made of it.
    const xmlChar* declared = parser->encoding;
    if (declared == nullptr && parser->input != nullptr)
        declared = parser->input->encoding;
    if (declared != nullptr)
        prolog.encoding = reinterpret_cast<const char*>(declared);
    xmlFreeParserCtxt(parser);
    prolog.unreadable = source.failed;
    return prolog;
}

// Takes libxml2's string and frees it. restoreUnconvertedBytes is called first so it runs for
// every text, and the flag, once set by one text of a ticket, stays set.
std::string textOf(xmlChar* content, bool& unconverted)
{
    if (content == nullptr)
        return {};
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    unconverted = restoreUnconvertedBytes(text) || unconverted;
    return text;
}

// The subscriber is read only when a namespace-free attribute of that name is there. Only direct
// element children without a namespace are matched, each text taking all text content beneath it.
Ticket ticketOf(const xmlNode* element)
{
    Ticket ticket;
    if (xmlHasNsProp(element, BAD_CAST kSubscriber, nullptr) != nullptr)
        ticket.subscriber = textOf(xmlGetNoNsProp(element, BAD_CAST kSubscriber), ticket.unconverted);
    for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || child->ns != nullptr)
            continue;
        for (std::size_t i = 0; i < Ticket::kTexts; ++i) {
            // The first of each name, as the service reads the last ticket back.
            if (!ticket.texts[i] && xmlStrEqual(child->name, BAD_CAST Ticket::kElements[i].data()) != 0)
                ticket.texts[i] = textOf(xmlNodeGetContent(child), ticket.unconverted);
        }
    }
    return ticket;
}

struct FirstError {
    std::string text;

    // Warnings are ignored, and only the first error is kept, trimmed of trailing newlines and
    // blanks and prefixed with "line N: ".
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
    initLibrary();
    // Lives for the whole call, so errors from both passes and from the conversion are muted.
    const QuietThreadErrors quiet;
    FileRead result;
    const Prolog prolog = readProlog(fd);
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
    // The bytes reach the reader already converted. XML_PARSE_IGNORE_ENC stops the reader from
    // converting them a second time by the declaration.
    TranscodingInput input(fd, encoding);
    if (!input.valid()) {
        result.status = FileRead::Status::UnknownEncoding;
        result.detail = "its encoding " + encoding + " is not known here";
        return result;
    }
    std::unique_ptr<xmlTextReader, ReaderFree> reader(
        xmlReaderForIO(TranscodingInput::read, nullptr, &input, nullptr, nullptr, kOptions | XML_PARSE_IGNORE_ENC));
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
        // The converted stream is checked again, so a document type is refused there too, before
        // any ticket is delivered.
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
            // The first element decides: anything but a namespace-free CallAccountingList ends the
            // reading with NotCollector and no ticket.
            if (node == nullptr || !isNamed(node, kList)) {
                result.status = FileRead::Status::NotCollector;
                result.detail = "its root element is not " + std::string(kList);
                return result;
            }
            rc = xmlTextReaderRead(reader.get());
            continue;
        }
        // Other elements are read into, so a CallAccounting nested below some other element still
        // counts. One inside a ticket does not, as Next skips a ticket's subtree.
        if (node == nullptr || !isNamed(node, kTicket)) {
            rc = xmlTextReaderRead(reader.get());
            continue;
        }
        // A ticket counts once it is read whole.
        const std::uint64_t index = result.tickets;
        // Example: with firstWanted 3, tickets 0 to 2 are only counted, never expanded, and ticket
        // 3 is the first one visited.
        if (index >= firstWanted) {
            const xmlNode* ticket = xmlTextReaderExpand(reader.get());
            // The ticket could not be read whole, as when the file ends inside it. It stays
            // uncounted, and rc is left at 1, so the file is reported as not well-formed unless
            // reading failed.
            if (ticket == nullptr)
                break;
            ++result.tickets;
            // A false from the visitor keeps status Read with stopped set, and the count includes
            // the ticket just visited.
            if (!visit(index, ticketOf(ticket))) {
                result.stopped = true;
                return result;
            }
        } else {
            ++result.tickets;
        }
        rc = xmlTextReaderNext(reader.get());
    }
    // A failed read takes precedence, since the truncated stream it leaves would otherwise look
    // like a well-formedness fault. rc 0 is a clean end of the document, and no root at all means
    // an empty or element-less file.
    if (input.failed()) {
        result.status = FileRead::Status::Unreadable;
    } else if (rc != 0 || !error.text.empty() || !rootSeen) {
        result.status = FileRead::Status::NotWellFormed;
        result.detail = error.text.empty() ? "no root element" : error.text;
    }
    return result;
}

} // namespace kelm::tickets
