/*
 * Converts a file to UTF-8 with iconv as libxml2 pulls it. readMore appends raw chunks read by
 * offset, fill converts one run at a time into pending_ and hands it out, and putUnconverted
 * stands in for each byte that iconv refuses. raw_ and pending_ each keep a cursor, and consumed
 * raw bytes are dropped only when more are read.
 */
#include "store/internal/transcoding_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelm::store {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// U+10FF00 + byte in UTF-8: F4 8F, then BC..BF by the byte's top two bits, then its low six.
constexpr unsigned char kLead0 = 0xF4;
constexpr unsigned char kLead1 = 0x8F;
constexpr unsigned char kLead2 = 0xBC;

} // namespace

// iconv_open takes the target encoding first. A failed open leaves the (iconv_t)-1 that valid()
// tests.
TranscodingInput::TranscodingInput(int fd, const std::string& encoding)
    : source_{fd}, converter_(::iconv_open("UTF-8", encoding.c_str()))
{
}

TranscodingInput::~TranscodingInput()
{
    if (valid())
        ::iconv_close(converter_);
}

int TranscodingInput::read(void* self, char* buffer, int size)
{
    auto* input = static_cast<TranscodingInput*>(self);
    if (size <= 0)
        return 0;
    return input->fill(buffer, static_cast<std::size_t>(size));
}

bool TranscodingInput::readMore()
{
    // Consumed bytes are discarded, but an unconverted tail, such as a character cut off by the
    // last chunk, stays in front of the new one.
    raw_.erase(0, rawAt_);
    rawAt_ = 0;
    const std::size_t kept = raw_.size();
    raw_.resize(kept + kChunk);
    const int n = xml_file_input::Source::read(&source_, raw_.data() + kept, static_cast<int>(kChunk));
    if (n < 0) {
        raw_.resize(kept);
        return false;
    }
    raw_.resize(kept + static_cast<std::size_t>(n));
    if (n == 0)
        atEnd_ = true;
    return true;
}

void TranscodingInput::putUnconverted(unsigned char byte)
{
    pending_ += static_cast<char>(kLead0);
    pending_ += static_cast<char>(kLead1);
    // For byte 0x81: 0x81 >> 6 is 2, giving BE, and 0x81 & 0x3F is 1, giving 81. The result is F4
    // 8F BE 81, the UTF-8 of U+10FF81.
    pending_ += static_cast<char>(kLead2 + (byte >> 6));
    pending_ += static_cast<char>(0x80 + (byte & 0x3F));
}

int TranscodingInput::fill(char* buffer, std::size_t size)
{
    while (pendingAt_ == pending_.size()) {
        pending_.clear();
        pendingAt_ = 0;
        // More is read when raw_ is used up, or when fewer than 8 bytes remain and the file goes
        // on. So a short tail is converted together with what follows it.
        if (rawAt_ == raw_.size() || (!atEnd_ && raw_.size() - rawAt_ < 8)) {
            if (atEnd_ && rawAt_ == raw_.size())
                return 0;
            if (!atEnd_ && !readMore())
                return -1;
            if (atEnd_ && rawAt_ == raw_.size())
                return 0;
        }
        // One run of convertible bytes, up to the first that is not.
        pending_.resize((raw_.size() - rawAt_) * 4 + 16);
        char* in = raw_.data() + rawAt_;
        std::size_t inLeft = raw_.size() - rawAt_;
        char* out = pending_.data();
        std::size_t outLeft = pending_.size();
        const std::size_t rc = ::iconv(converter_, &in, &inLeft, &out, &outLeft);
        const int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
        pending_.resize(pending_.size() - outLeft);
        rawAt_ = raw_.size() - inLeft;
        // Whatever iconv converted before the error is kept. rawAt_ now points at the refused
        // byte, which becomes one private character and is skipped.
        if (error == EILSEQ || (error == EINVAL && atEnd_)) {
            // Not a character of the encoding, or cut off by the file's end: the byte is kept.
            putUnconverted(static_cast<unsigned char>(raw_[rawAt_]));
            ++rawAt_;
        } else if (error == EINVAL && !readMore()) {
            return -1; // a character split by the chunk's end: read on
        }
    }
    const std::size_t n = std::min(size, pending_.size() - pendingAt_);
    std::memcpy(buffer, pending_.data() + pendingAt_, n);
    pendingAt_ += n;
    return static_cast<int>(n);
}

bool restoreUnconvertedBytes(std::string& text)
{
    std::size_t at = text.find(static_cast<char>(kLead0));
    if (at == std::string::npos)
        return false;
    static constexpr char kHex[] = "0123456789ABCDEF";
    bool found = false;
    std::string out = text.substr(0, at);
    while (at < text.size()) {
        const auto c0 = static_cast<unsigned char>(text[at]);
        // Four bytes count as an escaped byte only when they are F4 8F followed by a third byte of
        // BC or more, and all four are present. Any other byte is copied as it is. F4 8F BE 81
        // gives ((BE - BC) << 6) | 01 = 0x81, which is written as \x81.
        if (c0 == kLead0 && at + 3 < text.size() && static_cast<unsigned char>(text[at + 1]) == kLead1 &&
            static_cast<unsigned char>(text[at + 2]) >= kLead2) {
            const unsigned byte = ((static_cast<unsigned char>(text[at + 2]) - kLead2) << 6) |
                                  (static_cast<unsigned char>(text[at + 3]) & 0x3F);
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
            at += 4;
            found = true;
        } else {
            out += text[at++];
        }
    }
    if (found)
        text = std::move(out);
    return found;
}

} // namespace kelm::store
