#pragma once

// A file's bytes converted from its declared encoding to UTF-8 on the way into libxml2, which then
// reads it as UTF-8 with the declaration's encoding ignored. libxml2's own conversion stops the
// whole document at the first byte it cannot convert; here such a byte goes on as one character
// of a private range (U+10FF00 plus the byte) that no GBK text converts to, passes the parser as a
// text character, and becomes "\xNN" in the texts read (restoreUnconvertedBytes). Internal to the
// store.

#include "store/internal/xml_file_input.h"

#include <cstddef>
#include <iconv.h>
#include <string>

namespace kelm::store {

class TranscodingInput {
public:
    // The file in fd (read by offset from its start; the file position is left alone), from
    // encoding. valid() is false when iconv does not know the encoding.
    TranscodingInput(int fd, const std::string& encoding);
    ~TranscodingInput();
    TranscodingInput(const TranscodingInput&) = delete;
    TranscodingInput& operator=(const TranscodingInput&) = delete;

    bool valid() const { return converter_ != reinterpret_cast<iconv_t>(-1); }
    // libxml2's read callback: up to size bytes of UTF-8, 0 at the end, -1 when reading failed.
    static int read(void* self, char* buffer, int size);
    bool failed() const { return source_.failed; }

private:
    int fill(char* buffer, std::size_t size);
    bool readMore();
    void putUnconverted(unsigned char byte);

    xml_file_input::Source source_;
    iconv_t converter_;
    std::string raw_; // read, not converted yet
    std::size_t rawAt_ = 0;
    bool atEnd_ = false;
    std::string pending_; // converted, not handed out yet
    std::size_t pendingAt_ = 0;
};

// Turns the private characters of unconvertible bytes in text back into "\xNN"; true when there
// was one.
bool restoreUnconvertedBytes(std::string& text);

} // namespace kelm::store
