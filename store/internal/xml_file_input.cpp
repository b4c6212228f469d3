/*
 * Reads a file by offset for libxml2 and runs a SAX parse that stops at the document type or at
 * the root element, whichever comes first. This way only the prolog is looked at, and its declared
 * encoding is recorded.
 */
#include "store/internal/xml_file_input.h"

#include "store/internal/xml_text.h"

#include <cerrno>
#include <unistd.h>

namespace kelm::store::xml_file_input {

namespace {

void stopAtDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    static_cast<Prolog*>(parser->_private)->documentType = true;
    xmlStopParser(parser);
}

void stopAtRoot(void* context, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                const xmlChar**)
{
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

} // namespace

int Source::read(void* source, char* buffer, int size)
{
    auto* self = static_cast<Source*>(source);
    for (;;) {
        // pread leaves the descriptor's own position untouched. An interrupted read is retried,
        // and any other error sets failed for the caller to check.
        const ssize_t n = ::pread(self->fd, buffer, static_cast<size_t>(size), self->offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            self->failed = true;
            return -1;
        }
        self->offset += n;
        return static_cast<int>(n);
    }
}

Prolog scanProlog(int fd)
{
    Prolog prolog;
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.internalSubset = stopAtDocumentType;
    sax.startElementNs = stopAtRoot;
    sax.serror = xml_text::ignoreError;
    Source source{fd};
    xmlParserCtxtPtr parser =
        xmlCreateIOParserCtxt(&sax, nullptr, Source::read, nullptr, &source, XML_CHAR_ENCODING_NONE);
    if (parser != nullptr) {
        // The internal-subset callback reaches the Prolog through _private.
        parser->_private = &prolog;
        xmlCtxtUseOptions(parser, kReadOptions);
        xmlParseDocument(parser);
        // The name as declared, whatever libxml2 made of it.
        const xmlChar* declared = parser->encoding;
        if (declared == nullptr && parser->input != nullptr)
            declared = parser->input->encoding;
        if (declared != nullptr)
            prolog.encoding = reinterpret_cast<const char*>(declared);
        xmlFreeParserCtxt(parser);
    }
    prolog.unreadable = source.failed;
    return prolog;
}

} // namespace kelm::store::xml_file_input
