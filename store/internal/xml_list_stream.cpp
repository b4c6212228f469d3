/*
 * Streams a list document through an xmlTextReader and writes it back piece by piece. scanProlog
 * first refuses a document type, then run feeds each reader step to a Pass. Pass puts the XML
 * declaration, the root's start, end or empty tag, and each node directly under the root,
 * serialised whole. Meanwhile it counts entries, keeps the field texts of the last one, and tracks
 * the byte offset of everything put, so the insert point is known. When the root is the list,
 * insert goes just before the root's end tag.
 */
#include "store/internal/xml_list_stream.h"
#include "store/internal/xml_output.h"
#include "store/internal/xml_text.h"

#include <cerrno>
#include <climits>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#include <unistd.h>

namespace kelm::store::xml_list_stream {

namespace {

using xml_text::nextInTree;
using xml_text::qualifiedName;

// No NOENT, DTDLOAD, XINCLUDE or HUGE, as for a whole document.
constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct Source {
    int fd;
    off_t offset = 0;
    bool failed = false;
};

// Reads with pread at the source's own offset and retries on EINTR. Any other error marks failed,
// so run can report the file as unreadable.
int readSource(void* context, char* buffer, int size)
{
    auto* source = static_cast<Source*>(context);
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

// The reader parses a document type's internal subset whole, parameter entities expanded, before
// it shows the declaration: a small file could keep the start busy for hours. The prolog is read
// first by a parser that stops at the document type or at the root, whichever comes first.
enum class Prolog { WithoutDocumentType, WithDocumentType, Unreadable };

void stopAtDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    *static_cast<bool*>(parser->_private) = true;
    xmlStopParser(parser);
}

void stopAtRoot(void* context, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                const xmlChar**)
{
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

Prolog scanProlog(int fd)
{
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.internalSubset = stopAtDocumentType;
    sax.startElementNs = stopAtRoot;
    sax.serror = xml_text::ignoreError;
    Source source{fd};
    bool documentType = false;
    xmlParserCtxtPtr parser =
        xmlCreateIOParserCtxt(&sax, nullptr, readSource, nullptr, &source, XML_CHAR_ENCODING_NONE);
    if (parser != nullptr) {
        parser->_private = &documentType;
        xmlCtxtUseOptions(parser, kOptions);
        xmlParseDocument(parser);
        xmlFreeParserCtxt(parser);
    }
    if (source.failed)
        return Prolog::Unreadable;
    return documentType ? Prolog::WithDocumentType : Prolog::WithoutDocumentType;
}

bool named(const xmlNode* node, const std::string& name)
{
    // Compares the local name only. Callers that need the namespace to be absent test ns
    // themselves.
    return node->name != nullptr && name == reinterpret_cast<const char*>(node->name);
}

// The texts of the wanted children of one entry.
std::vector<std::string> fieldTexts(const xmlNode* entry, const std::vector<std::string>& fields)
{
    // Each field takes the first child whose qualified name matches. A field with no such child,
    // or with an empty one, stays an empty string.
    std::vector<std::string> texts(fields.size());
    std::vector<bool> found(fields.size(), false);
    for (const xmlNode* child = entry->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const std::string name = qualifiedName(child);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (found[i] || fields[i] != name)
                continue;
            // The field is marked found even when the child has no content, so a later child of
            // the same name never replaces it.
            found[i] = true;
            if (xmlChar* content = xmlNodeGetContent(child)) {
                texts[i] = xml_text::utf8ToLatin1(content);
                xmlFree(content);
            }
        }
    }
    return texts;
}

class Pass {
public:
    Pass(const XmlListNames& names, const std::function<bool(std::string_view)>& emit, std::string_view insert,
         const XmlListEntryVisitor& eachEntry)
        : names_(names), emit_(emit), insert_(insert), eachEntry_(eachEntry)
    {
    }

    // One reader step; false when the document must be refused.
    bool visit(xmlTextReaderPtr reader, bool& skipSubtree)
    {
        skipSubtree = false;
        // The declaration goes out before the first node, built from the version and standalone
        // values the reader has seen by then.
        if (!declared_) {
            declared_ = true;
            const auto declaration =
                xml_output::declaration(xmlTextReaderConstXmlVersion(reader), xmlTextReaderStandalone(reader));
            if (!declaration)
                return false;
            put(*declaration);
        }
        const int type = xmlTextReaderNodeType(reader);
        // A collector file never has one; refusing it keeps out entities altogether.
        if (type == XML_READER_TYPE_DOCUMENT_TYPE)
            return false;
        const int depth = xmlTextReaderDepth(reader);
        if (depth == 0) {
            if (type == XML_READER_TYPE_ELEMENT)
                return openRoot(reader);
            if (type == XML_READER_TYPE_END_ELEMENT)
                return closeRoot();
            // A comment or processing instruction beside the root: the save puts each on a line.
            const xmlNode* node = xmlTextReaderExpand(reader);
            if (node == nullptr || !write(node))
                return false;
            put("\n");
            return true;
        }
        if (depth != 1 || !rootOpen_)
            return false; // the reader is moved past deeper nodes
        // The root's start tag is put only once something turns up inside it, so an empty root can
        // still become an empty tag in closeRoot.
        if (!hasContent_) {
            hasContent_ = true;
            put(tags_.start);
        }
        const xmlNode* node = xmlTextReaderExpand(reader);
        if (node == nullptr)
            return false;
        findEntries(node);
        // run then calls Next, so the subtree just written is not visited again node by node.
        skipSubtree = true;
        return write(node);
    }

    Result finish(bool wellFormed)
    {
        Result result;
        // Without a root, or after a refusal or a parse error, only the status is set. Counts,
        // texts and the insert point are left out.
        result.read.status = wellFormed && rootSeen_ ? XmlLoadStatus::Loaded : XmlLoadStatus::NotWellFormed;
        if (result.read.status != XmlLoadStatus::Loaded)
            return result;
        result.read.isList = isList_;
        result.read.entries = entries_;
        result.read.lastEntry = std::move(lastEntry_);
        result.emitted = emitting_;
        if (isList_)
            result.point = point_;
        return result;
    }

private:
    bool openRoot(xmlTextReaderPtr reader)
    {
        const xmlNode* root = xmlTextReaderCurrentNode(reader);
        auto tags = root != nullptr ? xml_output::elementTags(root) : std::nullopt;
        // A second root element is refused, and so is a root whose tags cannot be derived.
        if (!tags || rootSeen_)
            return false;
        rootSeen_ = true;
        tags_ = std::move(*tags);
        // As the XPath //list of the whole document finds it.
        isList_ = root->ns == nullptr && named(root, names_.list);
        // The root itself counts as an entry when its qualified name is the entry name.
        if (qualifiedName(root) == names_.entry)
            ++entries_;
        rootOpen_ = true;
        // The reader gives no end node for an empty element, so for <list/> closeRoot is called
        // here.
        return xmlTextReaderIsEmptyElement(reader) == 1 ? closeRoot() : true;
    }

    bool closeRoot()
    {
        if (!rootOpen_)
            return false;
        rootOpen_ = false;
        const bool inserting = isList_ && !insert_.empty();
        // An empty root with nothing to insert is put as its empty tag, and point_ marks that tag,
        // by its length, to be replaced. Otherwise point_ marks zero bytes just before the end
        // tag, after the insert. If 50 bytes were put before closeRoot and insert holds 10, the
        // offset is 60.
        if (!hasContent_ && !inserting) {
            point_ = {offset_, tags_.empty.size(), tags_.start, tags_.end};
            put(tags_.empty);
        } else {
            if (!hasContent_)
                put(tags_.start);
            if (isList_)
                put(insert_);
            point_ = {offset_, 0, tags_.start, tags_.end};
            put(tags_.end);
        }
        put("\n");
        return true;
    }

    // Entries within one child of the root, in document order.
    void findEntries(const xmlNode* top)
    {
        const xmlNode* last = nullptr;
        for (const xmlNode* node = top; node != nullptr; node = nextInTree(node, top)) {
            if (node->type != XML_ELEMENT_NODE)
                continue;
            // Entries are counted by qualified name, so prefixed ones count too. Only entries
            // without a namespace are visited and can become the last entry.
            if (qualifiedName(node) == names_.entry)
                ++entries_;
            // As the XPath (//entry)[last()] of the whole document finds it.
            if (node->ns == nullptr && named(node, names_.entry)) {
                last = node;
                if (eachEntry_)
                    eachEntry_(fieldTexts(node, names_.fields));
            }
        }
        if (last != nullptr)
            lastEntry_ = fieldTexts(last, names_.fields);
    }

    bool write(const xmlNode* node)
    {
        // Once emit has refused a piece, nothing more is serialised, yet the node still counts as
        // written.
        if (!emitting_)
            return true;
        std::string bytes;
        if (!writer_.write(const_cast<xmlNode*>(node), bytes))
            return false;
        put(bytes);
        return true;
    }

    void put(std::string_view bytes)
    {
        if (emitting_)
            emitting_ = emit_(bytes);
        // offset_ advances even after emitting stops, so offsets stay those of the full output.
        offset_ += bytes.size();
    }

    // These are references to run's arguments, so a Pass must not outlive them.
    const XmlListNames& names_;
    const std::function<bool(std::string_view)>& emit_;
    std::string_view insert_;
    const XmlListEntryVisitor& eachEntry_;
    xml_output::NodeWriter writer_;
    xml_output::ElementTags tags_;
    bool declared_ = false;
    bool rootSeen_ = false;
    bool rootOpen_ = false;
    bool hasContent_ = false;
    bool isList_ = false;
    bool emitting_ = true;
    std::uint64_t offset_ = 0;
    std::uint64_t entries_ = 0;
    std::optional<std::vector<std::string>> lastEntry_;
    XmlListInsertPoint point_;
};

} // namespace

Result run(int fd, const XmlListNames& names, const std::function<bool(std::string_view)>& emit,
           std::string_view insert, const XmlListEntryVisitor& eachEntry)
{
    xml_text::initLibrary();
    const xml_text::QuietErrors quiet;
    // A document type makes the file count as not well-formed, and a read failure during the scan
    // makes it unreadable.
    switch (scanProlog(fd)) {
    case Prolog::WithoutDocumentType:
        break;
    case Prolog::WithDocumentType: {
        Result result;
        result.read.status = XmlLoadStatus::NotWellFormed;
        return result;
    }
    case Prolog::Unreadable: {
        Result result;
        result.read.status = XmlLoadStatus::Unreadable;
        return result;
    }
    }
    Source source{fd};
    xmlTextReaderPtr reader = xmlReaderForIO(readSource, nullptr, &source, nullptr, nullptr, kOptions);
    if (reader == nullptr) {
        Result result;
        result.read.status = source.failed ? XmlLoadStatus::Unreadable : XmlLoadStatus::NotWellFormed;
        return result;
    }
    // Errors are dropped here, and a parse fault shows only as step -1 below.
    xmlTextReaderSetStructuredErrorHandler(reader, xml_text::ignoreError, nullptr);

    Pass pass(names, emit, insert, eachEntry);
    bool refused = false;
    int step = xmlTextReaderRead(reader);
    while (step == 1) {
        bool skipSubtree = false;
        if (!pass.visit(reader, skipSubtree)) {
            refused = true;
            break;
        }
        step = skipSubtree ? xmlTextReaderNext(reader) : xmlTextReaderRead(reader);
    }
    // The reader is freed before finish. Pass keeps no node pointers past visit, only copied
    // texts, tags and counts.
    xmlFreeTextReader(reader);
    Result result = pass.finish(!refused && step == 0); // -1: not well-formed
    // A read failure discards whatever the pass gathered.
    if (source.failed) {
        result = Result();
        result.read.status = XmlLoadStatus::Unreadable;
    }
    return result;
}

} // namespace kelm::store::xml_list_stream
