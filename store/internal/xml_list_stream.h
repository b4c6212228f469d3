#pragma once

// One pass over a list file with libxml2's stream reader: what the list file needs to know of it,
// and the bytes the save of the whole document would write, emitted piece by piece. Memory stays
// constant: each child of the root is built alone and freed as the reader moves on. Internal to
// the store.

#include "store/xml_list.h"

#include <functional>
#include <string_view>

namespace kelm::store::xml_list_stream {

struct Result {
    XmlListRead read;     // status Loaded, NotWellFormed or Unreadable
    bool emitted = false; // every piece was taken by emit
    // Where new entries go in the emitted bytes, after what was inserted; when the root is the list.
    std::optional<XmlListInsertPoint> point;
};

// Reads the document in fd from its first byte (by offset: the file position is left alone).
// The emitted bytes hold `insert` at the end of the root's content when the root is the list.
// Once emit returns false, nothing more is serialised, but the file is still read to its end.
// eachEntry, when given, gets the field texts of every entry in document order.
Result run(int fd, const XmlListNames& names, const std::function<bool(std::string_view)>& emit,
           std::string_view insert = {}, const XmlListEntryVisitor& eachEntry = {});

} // namespace kelm::store::xml_list_stream
