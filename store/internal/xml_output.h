#pragma once

// libxml2 output as the collector file is written: GBK, a character GBK lacks as a character
// reference, no indentation. Each piece comes out byte for byte as it does inside the save of the
// whole document, so a file can be written, or checked against what the save would make of it,
// one piece at a time. Internal to the store.

#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <optional>
#include <string>

namespace kelm::store::xml_output {

inline constexpr const char* kEncoding = "GBK";

// Writes nodes one after the other through one GBK converter.
class NodeWriter {
public:
    NodeWriter();
    ~NodeWriter();
    NodeWriter(const NodeWriter&) = delete;
    NodeWriter& operator=(const NodeWriter&) = delete;

    // Appends the node and its content to out; false when libxml2 could not.
    bool write(xmlNode* node, std::string& out);

private:
    static int collect(void* context, const char* bytes, int length);

    xmlOutputBufferPtr buffer_ = nullptr;
    std::string* out_ = nullptr;
};

// The tags the save writes for an element, whatever its content.
struct ElementTags {
    std::string empty; // <name attributes/>, for an element without content
    std::string start; // <name attributes>
    std::string end;   // </name>
};
std::optional<ElementTags> elementTags(const xmlNode* element);

// The XML declaration and the line end after it, as the save writes them for a document of this
// version and standalone value.
std::optional<std::string> declaration(const xmlChar* version, int standalone);

} // namespace kelm::store::xml_output
