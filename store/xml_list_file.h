#pragma once

#include "platform/durable_file.h"
#include "platform/unique_fd.h"
#include "store/xml_document.h"
#include "store/xml_list.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <sys/types.h>

namespace kelm::store {

struct XmlListOpened;

// A list file: an XML document whose root element holds a list of entries, as the collector file
// holds its tickets. It is read as a stream in constant memory, whatever its size, and it grows by
// splicing the bytes of new entries in before the root's end tag: the kernel copies the bytes
// already saved, nothing parses or writes them again, and the file comes out byte for byte as
// XmlDocument::serialize would write the whole document.
class XmlListFile {
public:
    using InsertPoint = XmlListInsertPoint;

    enum class AppendResult {
        Appended,
        Failed,  // the file and this object are as before
        Changed, // the file was changed by someone else since it was read or written
    };

    // Reads the file at path as a stream. A well-formed list file of at most maxBytes stays open
    // for appends. Never waits on anything but a regular file.
    static XmlListOpened open(const std::string& path, const XmlListNames& names, std::uint64_t maxBytes);
    // The same without a size limit, keeping nothing open: e.g. for the last entry of a backup.
    // eachEntry, when given, gets the field texts of every entry in document order.
    using EntryVisitor = XmlListEntryVisitor;
    static XmlListRead read(const std::string& path, const XmlListNames& names, const EntryVisitor& eachEntry = {});

    // Writes doc, whose root is the list element, durably under path and keeps it open for
    // appends. A file that stands under path is never replaced: nameTaken, when given, says so.
    static std::optional<XmlListFile> create(const std::string& path, const XmlDocument& doc, const XmlListNames& names,
                                             const platform::DurableFile& files, bool* nameTaken = nullptr);

    // Adds the children of element, an element of doc, at the end of the file's root and replaces
    // the file durably (temporary file, fsync, rename, directory fsync). The bytes saved before are
    // copied from the file this object holds open, so a file removed or renamed meanwhile is
    // written again whole; another file that stands under the name now is Changed, never
    // replaced. A file that is not exactly as the save would write it is rewritten through libxml2
    // once, as a stream, and appended to by copying from then on.
    AppendResult append(const XmlDocument& doc, XmlElement element, const platform::DurableFile& files);

    const std::string& path() const { return path_; }
    // Known once the file holds exactly what the save writes.
    const std::optional<InsertPoint>& insertPoint() const { return point_; }

private:
    // What tells a change of the content; a rename or removal changes neither.
    struct Stamp {
        std::uint64_t size = 0;
        std::timespec modified{};
        friend bool operator==(const Stamp& a, const Stamp& b)
        {
            return a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
                   a.modified.tv_nsec == b.modified.tv_nsec;
        }
    };

    struct FileId {
        dev_t device = 0;
        ino_t inode = 0;
        friend bool operator==(const FileId&, const FileId&) = default;
    };

    XmlListFile(std::string path, XmlListNames names, platform::UniqueFd fd, Stamp stamp,
                std::optional<InsertPoint> point);
    static XmlListOpened scan(const std::string& path, const XmlListNames& names, std::uint64_t maxBytes, bool keep,
                              const EntryVisitor& eachEntry = {});
    static std::optional<Stamp> stampOf(int fd);
    static std::optional<FileId> idOf(int fd);
    bool tagInPlace() const;
    bool nameIsOurs() const;

    std::string path_;
    XmlListNames names_;
    platform::UniqueFd fd_;
    Stamp stamp_;
    std::optional<InsertPoint> point_;
    // The file of a failed append that may stand under the name: its rename went through, the
    // directory sync did not.
    std::optional<FileId> leftUnderName_;
};

struct XmlListOpened {
    XmlListRead read;
    std::optional<XmlListFile> file; // a well-formed list file within the size limit
};

} // namespace kelm::store
