/*
 * Serialises libxml2 nodes into strings in kEncoding. NodeWriter keeps one output buffer, whose
 * callback appends to the string of the write call in progress. elementTags derives an element's
 * start, end and empty tags by writing a contentless copy twice. declaration takes the XML
 * declaration from the dump of an empty document.
 */
#include "store/internal/xml_output.h"
#include "store/internal/xml_text.h"

#include <libxml/encoding.h>
#include <libxml/xmlsave.h>
#include <memory>

namespace kelm::store::xml_output {

namespace {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

DocPtr scratchDocument(const xmlChar* version)
{
    // The document owns the copied encoding name and frees it along with itself.
    DocPtr doc(xmlNewDoc(version != nullptr ? version : BAD_CAST "1.0"));
    if (doc)
        doc->encoding = xmlStrdup(BAD_CAST kEncoding);
    return doc;
}

} // namespace

NodeWriter::NodeWriter()
{
    xml_text::initLibrary();
    xmlCharEncodingHandlerPtr encoder = xmlFindCharEncodingHandler(kEncoding);
    if (encoder != nullptr)
        buffer_ = xmlOutputBufferCreateIO(collect, nullptr, this, encoder); // owns the encoder
}

NodeWriter::~NodeWriter()
{
    if (buffer_ != nullptr) {
        out_ = nullptr; // what close flushes is not wanted any more
        xmlOutputBufferClose(buffer_);
    }
}

int NodeWriter::collect(void* context, const char* bytes, int length)
{
    auto* self = static_cast<NodeWriter*>(context);
    if (self->out_ != nullptr)
        self->out_->append(bytes, static_cast<std::size_t>(length));
    // Reports every byte as taken, even when no string is set.
    return length;
}

bool NodeWriter::write(xmlNode* node, std::string& out)
{
    if (buffer_ == nullptr || buffer_->error != 0 || node == nullptr || node->doc == nullptr)
        return false;
    const xml_text::QuietErrors quiet;
    // The save of a whole document names its output encoding in the document while it writes;
    // attribute values are escaped differently without it.
    xmlDoc* doc = node->doc;
    // The document's own encoding is put back after the dump, so the node's document is changed
    // only for the length of the call.
    const xmlChar* encoding = doc->encoding;
    doc->encoding = BAD_CAST kEncoding;
    out_ = &out;
    xmlNodeDumpOutput(buffer_, doc, node, 0, 0, kEncoding);
    const bool ok = xmlOutputBufferFlush(buffer_) >= 0 && buffer_->error == 0;
    out_ = nullptr;
    doc->encoding = encoding;
    return ok;
}

std::optional<ElementTags> elementTags(const xmlNode* element)
{
    if (element == nullptr || element->type != XML_ELEMENT_NODE)
        return std::nullopt;
    DocPtr doc = scratchDocument(nullptr);
    if (!doc)
        return std::nullopt;
    // Attributes and namespace declarations, no content.
    xmlNodePtr copy = xmlDocCopyNode(const_cast<xmlNode*>(element), doc.get(), 2);
    if (copy == nullptr)
        return std::nullopt;
    xmlDocSetRootElement(doc.get(), copy);

    ElementTags tags;
    NodeWriter writer;
    std::string full;
    xmlNodePtr mark = xmlNewDocText(doc.get(), BAD_CAST "x");
    if (!writer.write(copy, tags.empty) || mark == nullptr || xmlAddChild(copy, mark) == nullptr ||
        !writer.write(copy, full))
        return std::nullopt;
    // "<name a/>" and "<name a>x</name>": the start tag is the empty one with ">" for "/>".
    const std::size_t startLength = tags.empty.size() - 1;
    // Any other shape, such as a shorter output or a different prefix, gives no tags.
    if (tags.empty.size() < 3 || tags.empty.compare(startLength - 1, 2, "/>") != 0 || full.size() <= startLength ||
        full.compare(0, startLength - 1, tags.empty, 0, startLength - 1) != 0 || full[startLength - 1] != '>' ||
        full[startLength] != 'x')
        return std::nullopt;
    tags.start = full.substr(0, startLength);
    tags.end = full.substr(startLength + 1);
    return tags;
}

std::optional<std::string> declaration(const xmlChar* version, int standalone)
{
    DocPtr doc = scratchDocument(version);
    if (!doc)
        return std::nullopt;
    // Only version and standalone differ between calls, and the dump of the otherwise empty
    // document is taken as the declaration.
    doc->standalone = standalone;
    const xml_text::QuietErrors quiet;
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc.get(), &bytes, &size, kEncoding, 0);
    if (bytes == nullptr)
        return std::nullopt;
    std::string out(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    xmlFree(bytes);
    return out;
}

} // namespace kelm::store::xml_output
