#pragma once

// A file as libxml2 reads it: from its first byte, by offset (the file position is left alone, so
// a descriptor can be read twice), and its prolog looked at first. Internal to the store.

#include <libxml/parser.h>
#include <string>
#include <sys/types.h>

namespace kelm::store::xml_file_input {

// No NOENT, DTDLOAD, XINCLUDE or HUGE: nothing from outside the file, nothing expanded.
inline constexpr int kReadOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct Source {
    int fd;
    off_t offset = 0;
    bool failed = false;

    // libxml2's read callback: up to size bytes, 0 at the end, -1 when reading failed.
    static int read(void* source, char* buffer, int size);
};

// What the prolog says. A reader parses a document type's internal subset whole, parameter
// entities expanded, before it shows the declaration: a small file could keep it busy for hours.
// So the prolog is read first by a parser that stops at the document type or at the root,
// whichever comes first.
struct Prolog {
    bool unreadable = false;
    bool documentType = false;
    std::string encoding; // as the declaration names it; empty without one
};

Prolog scanProlog(int fd);

} // namespace kelm::store::xml_file_input
