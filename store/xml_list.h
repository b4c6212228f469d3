#pragma once

// What a list file is made of and what a read of one finds: the terms that the list file and the
// stream reader under it share, so that neither has to include the other.

#include "store/xml_load_status.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelm::store {

struct XmlListNames {
    std::string list;                // the root element
    std::string entry;               // an entry, counted wherever it stands
    std::vector<std::string> fields; // child elements of an entry whose texts are read
};

// What one streaming read of a file found.
struct XmlListRead {
    // As XmlDocument::load tells the file apart: TooLarge beyond the size given, unread.
    XmlLoadStatus status = XmlLoadStatus::Missing;
    bool isList = false;       // well-formed, and the root is the list element (no namespace)
    std::uint64_t entries = 0; // entry elements, as XmlDocument::countElements counts them
    // Of the last entry in document order, the text of its first child element of each field
    // (empty when it has none), as XmlDocument::childText gives it.
    std::optional<std::vector<std::string>> lastEntry;
};

// Where new entries go in the file's bytes: before the root's end tag, or in place of the root's
// empty-element tag.
struct XmlListInsertPoint {
    std::uint64_t offset = 0;
    std::uint64_t replaced = 0; // the length of the empty-element tag, else 0
    std::string startTag;       // the root's tags, as the save writes them
    std::string endTag;
};

// Gets the field texts of one entry.
using XmlListEntryVisitor = std::function<void(const std::vector<std::string>&)>;

} // namespace kelm::store
