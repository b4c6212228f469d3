#pragma once

namespace kelm::store {

// How a read of a file went, whether the whole document was loaded (XmlDocument) or the file read
// as a stream (XmlListFile): the two tell a file apart in the same words.
enum class XmlLoadStatus {
    Loaded,
    Missing,       // no such file
    Unreadable,    // exists, but cannot be read as a regular file (a symbolic link is not followed)
    TooLarge,      // more than the size limit of the load
    NotWellFormed, // not a well-formed document, or one with a document type declaration
};

} // namespace kelm::store
