/*
 * Shared libxml2 helpers: one-time library setup, UTF-8 to Latin-1 text, prefixed names, tree
 * walking without recursion, and a scoped guard that mutes libxml2's structured error hook while
 * it lives.
 */
#include "store/internal/xml_text.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlstring.h>
#include <mutex>

namespace kelm::store::xml_text {

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

std::string utf8ToLatin1(const xmlChar* utf8)
{
    std::string latin1;
    for (const xmlChar* p = utf8; *p != 0;) {
        // In: the most bytes xmlGetUTF8Char may read; out: the length of the character it decoded.
        int length = 4;
        const int code = xmlGetUTF8Char(p, &length);
        if (code < 0 || length <= 0) // libxml2 keeps its content valid; this is only a guard
            break;
        // A code above 0xFF, such as 0x20AC, has no Latin-1 byte and becomes '?'.
        latin1.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
        p += length;
    }
    return latin1;
}

std::string qualifiedName(const xmlNode* node)
{
    std::string name;
    if (node->ns != nullptr && node->ns->prefix != nullptr)
        name.append(reinterpret_cast<const char*>(node->ns->prefix)).append(":");
    return name.append(reinterpret_cast<const char*>(node->name));
}

const xmlNode* nextInTree(const xmlNode* node, const xmlNode* top)
{
    if (node->children != nullptr && node->type == XML_ELEMENT_NODE)
        return node->children;
    while (node != top && node->next == nullptr)
        node = node->parent;
    return node == top ? nullptr : node->next;
}

void ignoreError(void*, xmlErrorPtr) {}

// Saves the current handler and context so the destructor puts them back, letting guards nest.
QuietErrors::QuietErrors() : handler_(xmlStructuredError), context_(xmlStructuredErrorContext)
{
    xmlSetStructuredErrorFunc(nullptr, ignoreError);
}

QuietErrors::~QuietErrors()
{
    xmlSetStructuredErrorFunc(context_, handler_);
}

} // namespace kelm::store::xml_text
