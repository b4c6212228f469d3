#pragma once

// libxml2 helpers that the collector's DOM and its stream reader share, so that both read a text
// and a name the same way. Internal to the store.

#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <string>

namespace kelm::store::xml_text {

void initLibrary();

// Characters beyond Latin-1 (from a file edited elsewhere) have no byte of their own: '?'.
std::string utf8ToLatin1(const xmlChar* utf8);

// The element's name with its namespace prefix, as an XPath or a tag name spells it.
std::string qualifiedName(const xmlNode* node);

// The node after node in document order within the subtree top, without recursion; null at its end.
const xmlNode* nextInTree(const xmlNode* node, const xmlNode* top);

void ignoreError(void*, xmlErrorPtr);

// libxml2 reports some errors (encoding, I/O) past the parser's own options, on this thread's
// error hook; the layer reports through its results instead, so a hostile file leaves no noise.
class QuietErrors {
public:
    QuietErrors();
    ~QuietErrors();
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    xmlStructuredErrorFunc handler_;
    void* context_;
};

} // namespace kelm::store::xml_text
