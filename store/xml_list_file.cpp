#include "store/xml_list_file.h"
#include "store/internal/xml_list_stream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace kelm::store {

namespace {

// Takes the emitted bytes as long as they are the file's own, from its first byte on.
class SameBytes {
public:
    explicit SameBytes(int fd) : fd_(fd), buffer_(65536, '\0') {}

    bool operator()(std::string_view bytes)
    {
        while (!bytes.empty()) {
            if (begin_ == end_ && !fill())
                return false;
            const std::size_t n = std::min(bytes.size(), end_ - begin_);
            if (std::memcmp(buffer_.data() + begin_, bytes.data(), n) != 0)
                return false;
            bytes.remove_prefix(n);
            begin_ += n;
            matched_ += n;
        }
        return true;
    }
    std::uint64_t matched() const { return matched_; }

private:
    bool fill()
    {
        for (;;) {
            const ssize_t n = ::pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(matched_));
            if (n < 0 && errno == EINTR)
                continue;
            begin_ = 0;
            end_ = n > 0 ? static_cast<std::size_t>(n) : 0;
            return n > 0;
        }
    }

    int fd_;
    std::string buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::uint64_t matched_ = 0;
};

} // namespace

XmlListFile::XmlListFile(std::string path, XmlListNames names, platform::UniqueFd fd, Stamp stamp,
                         std::optional<InsertPoint> point)
    : path_(std::move(path)), names_(std::move(names)), fd_(std::move(fd)), stamp_(stamp), point_(std::move(point))
{
}

std::optional<XmlListFile::Stamp> XmlListFile::stampOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return Stamp{static_cast<std::uint64_t>(st.st_size), st.st_mtim};
}

std::optional<XmlListFile::FileId> XmlListFile::idOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// Whether a replace may take the name: it stands for the file held open, for the file of a failed
// append, or for nothing. Someone else's file under it holds tickets of its own.
bool XmlListFile::nameIsOurs() const
{
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0)
        return true; // nothing there: written again whole; or the replace fails as well
    const FileId named{st.st_dev, st.st_ino};
    return named == idOf(fd_.get()) || named == leftUnderName_;
}

// The root's tag still stands where the new entries go: a change within the same clock tick as
// the last write, and of the same size, shows here.
bool XmlListFile::tagInPlace() const
{
    const InsertPoint& at = *point_;
    const std::string expected = at.replaced != 0 ? at.startTag.substr(0, at.startTag.size() - 1) : at.endTag;
    if (at.offset + expected.size() > stamp_.size)
        return false;
    std::string found(expected.size(), '\0');
    const ssize_t n = ::pread(fd_.get(), found.data(), found.size(), static_cast<off_t>(at.offset));
    return n == static_cast<ssize_t>(found.size()) && found == expected;
}

XmlListOpened XmlListFile::open(const std::string& path, const XmlListNames& names, std::uint64_t maxBytes)
{
    return scan(path, names, maxBytes, true);
}

XmlListRead XmlListFile::read(const std::string& path, const XmlListNames& names, const EntryVisitor& eachEntry)
{
    return scan(path, names, std::numeric_limits<std::uint64_t>::max(), false, eachEntry).read;
}

XmlListOpened XmlListFile::scan(const std::string& path, const XmlListNames& names, std::uint64_t maxBytes, bool keep,
                                const EntryVisitor& eachEntry)
{
    XmlListOpened opened;
    // O_NONBLOCK: a FIFO or device under the name must not hold up the start. O_NOFOLLOW: a link
    // under the name is nobody's list file here (Unreadable), whatever it points at.
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (!fd.valid()) {
        opened.read.status = errno == ENOENT ? XmlLoadStatus::Missing : XmlLoadStatus::Unreadable;
        return opened;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        opened.read.status = XmlLoadStatus::Unreadable;
        return opened;
    }
    // As the load of the whole document, which reads nothing beyond the limit.
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        opened.read.status = XmlLoadStatus::TooLarge;
        return opened;
    }
    const auto stamp = stampOf(fd.get());

    // A file that is kept open is compared with what the save would write of it in the same pass.
    SameBytes same(fd.get());
    const std::function<bool(std::string_view)> emit = [&](std::string_view bytes) { return keep && same(bytes); };
    auto pass = xml_list_stream::run(fd.get(), names, emit, {}, eachEntry);
    opened.read = std::move(pass.read);
    if (opened.read.status != XmlLoadStatus::Loaded)
        return opened;
    if (!keep || !opened.read.isList || !stamp)
        return opened;
    const bool exact = pass.emitted && same.matched() == stamp->size;
    opened.file = XmlListFile(path, names, std::move(fd), *stamp, exact ? std::move(pass.point) : std::nullopt);
    return opened;
}

std::optional<XmlListFile> XmlListFile::create(const std::string& path, const XmlDocument& doc,
                                               const XmlListNames& names, const platform::DurableFile& files,
                                               bool* nameTaken)
{
    const auto bytes = doc.serialize();
    if (!bytes)
        return std::nullopt;
    platform::UniqueFd fd;
    const auto created = files.createNew(path, *bytes, &fd);
    if (nameTaken != nullptr)
        *nameTaken = created == platform::DurableFile::CreateResult::NameTaken;
    if (created != platform::DurableFile::CreateResult::Created)
        return std::nullopt;
    const auto stamp = stampOf(fd.get());
    // Read back once, to know where entries go; the file is as small as doc.
    SameBytes same(fd.get());
    auto pass = xml_list_stream::run(fd.get(), names, std::ref(same));
    if (!stamp || pass.read.status != XmlLoadStatus::Loaded || !pass.read.isList) {
        // Reported as not written: the name must not keep the file, or the next create would
        // take it for someone else's.
        ::unlink(path.c_str());
        return std::nullopt;
    }
    const bool exact = pass.emitted && same.matched() == stamp->size;
    return XmlListFile(path, names, std::move(fd), *stamp, exact ? std::move(pass.point) : std::nullopt);
}

XmlListFile::AppendResult XmlListFile::append(const XmlDocument& doc, XmlElement element,
                                              const platform::DurableFile& files)
{
    const auto content = doc.serializeContent(element);
    if (!content)
        return AppendResult::Failed;
    const auto now = stampOf(fd_.get());
    if (!now)
        return AppendResult::Failed;
    if (!(*now == stamp_) || (point_ && !tagInPlace()) || !nameIsOurs())
        return AppendResult::Changed;

    platform::UniqueFd written;
    std::optional<InsertPoint> point;
    bool ok = false;
    if (point_) {
        const InsertPoint& at = *point_;
        // An empty root becomes a start tag, the new entries and an end tag; without new entries
        // the file is copied as it is.
        const std::uint64_t replaced = content->empty() ? 0 : at.replaced;
        const std::string middle = replaced != 0 ? at.startTag + *content + at.endTag : *content;
        const int source = fd_.get();
        const std::uint64_t resume = at.offset + replaced;
        ok = resume <= stamp_.size && files.replaceWith(
                                          path_,
                                          [&](platform::ContentWriter& writer) {
                                              return writer.copy(source, 0, at.offset) && writer.write(middle) &&
                                                     writer.copy(source, resume, stamp_.size);
                                          },
                                          &written);
        point = replaced != 0 ? InsertPoint{at.offset + at.startTag.size() + content->size(), 0, at.startTag, at.endTag}
                              : InsertPoint{at.offset + content->size(), at.replaced, at.startTag, at.endTag};
    } else {
        // Written once through libxml2, exactly as the save of the whole document would.
        const int source = fd_.get();
        ok = files.replaceWith(
            path_,
            [&](platform::ContentWriter& writer) {
                const std::function<bool(std::string_view)> emit = [&](std::string_view bytes) {
                    return writer.write(bytes);
                };
                auto pass = xml_list_stream::run(source, names_, emit, *content);
                point = std::move(pass.point);
                return pass.read.status == XmlLoadStatus::Loaded && pass.read.isList && pass.emitted && point;
            },
            &written);
    }
    if (!ok) {
        if (written.valid())
            leftUnderName_ = idOf(written.get());
        return AppendResult::Failed;
    }
    // Without its stamp a later change could not be told: taken as not written, as a failed
    // directory sync is, so the next append starts again from the bytes before.
    const auto stamp = stampOf(written.get());
    if (!stamp) {
        leftUnderName_ = idOf(written.get());
        return AppendResult::Failed;
    }
    fd_ = std::move(written);
    stamp_ = *stamp;
    point_ = std::move(point);
    leftUnderName_.reset();
    return AppendResult::Appended;
}

} // namespace kelm::store
