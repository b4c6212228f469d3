/*
 * Wraps a libxml2 document for the collector: loading a file within size and type limits with DTDs
 * refused, building elements, reading texts back and serializing in GBK. Texts enter as Latin-1,
 * live as UTF-8 and leave as Latin-1, with control bytes turned into '?' by the same rule as
 * storedText. Created elements wait in detached_ until appended to a parent or made the root, and
 * release frees them with the document. Every handle is checked by owns before use.
 */
#include "store/xml_document.h"
#include "store/internal/xml_output.h"
#include "store/internal/xml_text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kelm::store {

namespace {

using xml_text::QuietErrors;
using xml_text::initLibrary;
using xml_text::nextInTree;
using xml_text::ignoreError;
using xml_text::qualifiedName;
using xml_text::utf8ToLatin1;

using xml_output::kEncoding;

// Valid only while s lives; callers pass temporaries, which last until the end of the call's full
// expression.
const xmlChar* xml(const std::string& s)
{
    return reinterpret_cast<const xmlChar*>(s.c_str());
}

bool isAllowedControl(unsigned char byte)
{
    return byte == '\t' || byte == '\n' || byte == '\r';
}

// Each byte 0x80 to 0xFF takes two UTF-8 bytes, hence the reserve: 0xE9 gives 0xC0|(0xE9>>6)=0xC3
// and 0x80|(0xE9&0x3F)=0xA9.
std::string latin1ToUtf8(std::string_view latin1)
{
    std::string utf8;
    utf8.reserve(latin1.size() * 2);
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && !isAllowedControl(byte)) {
            utf8.push_back('?');
        } else if (byte < 0x80) {
            utf8.push_back(c);
        } else {
            utf8.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return utf8;
}

bool isAsciiName(std::string_view name)
{
    // Non-ASCII bytes are refused here, before xmlValidateName, which accepts non-ASCII name
    // characters too.
    if (name.empty() ||
        std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return false;
    return xmlValidateName(xml(std::string(name)), 0) == 0;
}

// A collector file never has a document type declaration; refusing it keeps out external
// entities and entity expansion altogether.
void refuseDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    // Stopping marks the parse as failed; parse then discards whatever was built before the
    // declaration.
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

enum class ReadResult { Ok, Missing, Unreadable, TooLarge };

// Missing only when open reports ENOENT; a link, a non-regular file or any failed call is
// Unreadable. Size is checked by fstat and again per chunk, since the file can grow meanwhile;
// content never passes maxBytes.
ReadResult readRegularFile(const std::string& path, std::size_t maxBytes, std::string& content)
{
    // O_NONBLOCK: a FIFO or device under the name must not hold up the start; a link under it
    // is not followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    struct stat st {};
    ReadResult result = ReadResult::Ok;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        result = ReadResult::Unreadable;
    else if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        result = ReadResult::TooLarge;
    char buffer[65536];
    while (result == ReadResult::Ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            result = ReadResult::Unreadable;
        else if (n == 0)
            break;
        else if (content.size() + static_cast<size_t>(n) > maxBytes) // grew since the fstat
            result = ReadResult::TooLarge;
        else
            content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return result;
}

xmlDocPtr parse(const std::string& content, const std::string& path)
{
    const QuietErrors quiet;
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (context == nullptr)
        return nullptr;
    // Any <!DOCTYPE ...> reaches this callback and stops the parse.
    context->sax->internalSubset = refuseDocumentType;
    // No NOENT, DTDLOAD, XINCLUDE or HUGE: entities stay unexpanded and libxml2's size and
    // depth limits hold.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // A null encoding leaves it to the file's own declaration.
    xmlDocPtr doc =
        xmlCtxtReadMemory(context, content.data(), static_cast<int>(content.size()), path.c_str(), nullptr, options);
    // A stopped parse can come back marked well-formed, holding what came before the stop.
    const bool refused = context->errNo == XML_ERR_USER_STOP || !context->wellFormed;
    xmlFreeParserCtxt(context);
    // A document without a root element is refused as well, so a loaded document always has one.
    if (doc != nullptr && (refused || xmlDocGetRootElement(doc) == nullptr)) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    return doc;
}

} // namespace

XmlDocument::XmlDocument(_xmlDoc* doc) : doc_(doc) {}

XmlDocument::XmlDocument()
{
    initLibrary();
    doc_ = xmlNewDoc(BAD_CAST "1.0");
    if (doc_ != nullptr)
        doc_->encoding = xmlStrdup(BAD_CAST kEncoding);
}

XmlLoadResult XmlDocument::load(const std::string& path, std::size_t maxBytes)
{
    initLibrary();
    std::string content;
    // Capped at INT_MAX because parse hands libxml2 the length as an int.
    switch (readRegularFile(path, std::min<std::size_t>(maxBytes, INT_MAX), content)) {
    case ReadResult::Ok:
        break;
    case ReadResult::Missing:
        return {XmlLoadStatus::Missing, std::nullopt};
    case ReadResult::Unreadable:
        return {XmlLoadStatus::Unreadable, std::nullopt};
    case ReadResult::TooLarge:
        return {XmlLoadStatus::TooLarge, std::nullopt};
    }
    xmlDocPtr doc = parse(content, path);
    if (doc == nullptr)
        return {XmlLoadStatus::NotWellFormed, std::nullopt};
    return {XmlLoadStatus::Loaded, XmlDocument(doc)};
}

XmlDocument::XmlDocument(XmlDocument&& other) noexcept
    : doc_(std::exchange(other.doc_, nullptr)), detached_(std::move(other.detached_))
{
    // Cleared explicitly, since a moved-from vector's contents are unspecified, so other's
    // destructor frees nothing it gave away.
    other.detached_.clear();
}

XmlDocument& XmlDocument::operator=(XmlDocument&& other) noexcept
{
    if (this != &other) {
        release();
        doc_ = std::exchange(other.doc_, nullptr);
        detached_ = std::move(other.detached_);
        other.detached_.clear();
    }
    return *this;
}

XmlDocument::~XmlDocument()
{
    release();
}

void XmlDocument::release()
{
    // Detached nodes are not in the tree, so xmlFreeDoc would not reach them; they are freed
    // first, while the document their doc pointer names still exists.
    for (xmlNodePtr node : detached_)
        xmlFreeNode(node);
    detached_.clear();
    if (doc_ != nullptr)
        xmlFreeDoc(doc_);
    doc_ = nullptr;
}

bool XmlDocument::owns(XmlElement element) const
{
    return doc_ != nullptr && element.node_ != nullptr && element.node_->doc == doc_ &&
           element.node_->type == XML_ELEMENT_NODE;
}

XmlElement XmlDocument::createElement(std::string_view name)
{
    if (doc_ == nullptr || !isAsciiName(name))
        return {};
    xmlNodePtr node = xmlNewDocNode(doc_, nullptr, xml(std::string(name)), nullptr);
    if (node == nullptr)
        return {};
    // Owned by detached_ until appendChild or appendToDocument takes it into the tree.
    detached_.push_back(node);
    return XmlElement(node);
}

bool XmlDocument::setAttribute(XmlElement element, std::string_view name, std::string_view latin1Value)
{
    if (!owns(element) || !isAsciiName(name))
        return false;
    // The value is stored as text: markup characters are escaped on output, not parsed here.
    return xmlSetProp(element.node_, xml(std::string(name)), xml(latin1ToUtf8(latin1Value))) != nullptr;
}

bool XmlDocument::setText(XmlElement element, std::string_view latin1Text)
{
    if (!owns(element))
        return false;
    // Not xmlNodeSetContent: it would read "&..." in the text as entity references.
    while (element.node_->children != nullptr) {
        xmlNodePtr child = element.node_->children;
        xmlUnlinkNode(child);
        xmlFreeNode(child);
    }
    // With no children left, the save writes the element as its empty-element tag.
    if (latin1Text.empty())
        return true;
    xmlNodePtr text = xmlNewDocText(doc_, xml(latin1ToUtf8(latin1Text)));
    return text != nullptr && xmlAddChild(element.node_, text) != nullptr;
}

bool XmlDocument::appendChild(XmlElement parent, XmlElement child)
{
    const auto pending = std::find(detached_.begin(), detached_.end(), child.node_);
    if (!owns(parent) || !owns(child) || pending == detached_.end())
        return false;
    // Since child is detached, parent can lie inside it only if child is an ancestor: after
    // appendChild(A, B), appendChild(B, A) finds A above B.
    for (const xmlNode* up = parent.node_; up != nullptr; up = up->parent) {
        if (up == child.node_)
            return false; // would make a cycle
    }
    if (xmlAddChild(parent.node_, child.node_) == nullptr)
        return false;
    // Erased only after xmlAddChild succeeds, so on failure the child stays pending and release
    // still frees it.
    detached_.erase(pending);
    return true;
}

bool XmlDocument::appendToDocument(XmlElement child)
{
    const auto pending = std::find(detached_.begin(), detached_.end(), child.node_);
    if (!owns(child) || pending == detached_.end() || xmlDocGetRootElement(doc_) != nullptr)
        return false;
    xmlDocSetRootElement(doc_, child.node_);
    detached_.erase(pending);
    return true;
}

bool XmlDocument::removeElement(XmlElement element)
{
    if (!owns(element))
        return false;
    const auto pending = std::find(detached_.begin(), detached_.end(), element.node_);
    // Works for attached and pending elements alike; dropping it from detached_ keeps release from
    // freeing it a second time.
    if (pending != detached_.end())
        detached_.erase(pending);
    xmlUnlinkNode(element.node_);
    xmlFreeNode(element.node_);
    return true;
}

XmlElement XmlDocument::selectFirst(std::string_view xpath) const
{
    if (doc_ == nullptr)
        return {};
    xmlXPathContextPtr context = xmlXPathNewContext(doc_);
    if (context == nullptr)
        return {};
    // XPath syntax and evaluation errors go to this handler and are dropped; the result is then an
    // empty handle.
    context->error = ignoreError;
    XmlElement found;
    xmlXPathObjectPtr result = xmlXPathEvalExpression(xml(std::string(xpath)), context);
    // A string, number or boolean result selects nothing; in a node set, attributes and text nodes
    // are skipped and the first element wins.
    if (result != nullptr && result->type == XPATH_NODESET && result->nodesetval != nullptr) {
        const xmlNodeSet* set = result->nodesetval;
        for (int i = 0; i < set->nodeNr && !found; ++i) {
            if (set->nodeTab[i]->type == XML_ELEMENT_NODE)
                found = XmlElement(set->nodeTab[i]);
        }
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return found;
}

std::size_t XmlDocument::countElements(std::string_view tagName) const
{
    const xmlNode* root = doc_ == nullptr ? nullptr : xmlDocGetRootElement(doc_);
    std::size_t count = 0;
    // Walks the whole tree from the root, root included; names compare with their prefix, so p:x
    // does not count as x. No root gives 0.
    for (const xmlNode* node = root; node != nullptr; node = nextInTree(node, root)) {
        if (node->type == XML_ELEMENT_NODE && qualifiedName(node) == tagName)
            ++count;
    }
    return count;
}

std::optional<std::string> XmlDocument::childText(XmlElement element, std::string_view childName) const
{
    if (!owns(element))
        return std::nullopt;
    // Only direct children are looked at, in order; the first match decides even if a later one
    // has text.
    for (xmlNodePtr child = element.node_->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || qualifiedName(child) != childName)
            continue;
        // xmlNodeGetContent joins all text beneath the child, so nested elements' texts are
        // included.
        xmlChar* content = xmlNodeGetContent(child);
        if (content == nullptr)
            return std::string();
        std::string text = utf8ToLatin1(content);
        xmlFree(content);
        return text;
    }
    return std::nullopt;
}

std::optional<std::string> XmlDocument::serialize() const
{
    if (doc_ == nullptr)
        return std::nullopt;
    xmlChar* bytes = nullptr;
    int size = 0;
    // Encoding errors from libxml2 would reach this thread's error hook; the guard mutes them for
    // the call.
    const QuietErrors quiet;
    // Characters the encoder cannot map become character references.
    xmlDocDumpFormatMemoryEnc(doc_, &bytes, &size, kEncoding, 0);
    if (bytes == nullptr)
        return std::nullopt;
    std::string out(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
    xmlFree(bytes);
    return out;
}

std::optional<std::string> XmlDocument::serializeContent(XmlElement element) const
{
    if (!owns(element))
        return std::nullopt;
    // One writer for all children, so they pass through one GBK converter as in the whole save;
    // any failed child drops the whole result.
    xml_output::NodeWriter writer;
    std::string out;
    for (xmlNodePtr child = element.node_->children; child != nullptr; child = child->next) {
        if (!writer.write(child, out))
            return std::nullopt;
    }
    return out;
}

// Round trip: 0xE9 goes in as C3 A9, decodes to 0xE9 and comes back unchanged, while "A\x01B" is
// stored as "A?B".
std::string XmlDocument::storedText(std::string_view latin1)
{
    std::string stored(latin1);
    for (char& c : stored) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && !isAllowedControl(byte))
            c = '?';
    }
    return stored;
}

} // namespace kelm::store
