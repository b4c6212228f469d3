#pragma once

#include "platform/unique_fd.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kelm::platform {

// Rewrites of the collector file and its backups that survive a crash or a power cut: the bytes
// go to a temporary file beside the target and reach the disk before they take the target's
// name, so the target always holds either its old content or the whole new one.

// The system calls of a durable write, POSIX by default; tests override single steps to fail
// them. Each returns what the system call returns and sets errno.
class FileOps {
public:
    virtual ~FileOps() = default;
    // Creates a new file for reading and writing; never opens an existing one or follows a
    // symbolic link.
    virtual int createExclusive(const std::string& path, mode_t mode);
    virtual ssize_t write(int fd, const char* data, size_t size);
    // Copies up to size bytes of in, from *inOffset on, to out by the kernel (copy_file_range).
    virtual ssize_t copyFileRange(int in, off_t* inOffset, int out, size_t size);
    // Reads at an offset; copies go this way where the file systems refuse the kernel copy.
    virtual ssize_t pread(int fd, char* data, size_t size, off_t offset);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int rename(const std::string& from, const std::string& to);
    // Like rename, but fails with EEXIST when the name to is taken.
    virtual int renameNoReplace(const std::string& from, const std::string& to);
    virtual int unlink(const std::string& path);
    // Makes the directory's entries (a new or renamed name) durable.
    virtual int syncDirectory(const std::string& directory);
};

// The content of a replacement file as it is written, in order.
class ContentWriter {
public:
    bool write(std::string_view bytes);
    // Copies bytes [from, to) of an open file without bringing them into this process where the
    // file systems allow it; fails when the source ends before to.
    bool copy(int source, std::uint64_t from, std::uint64_t to);

private:
    friend class DurableFile;
    ContentWriter(FileOps& ops, int fd) : ops_(ops), fd_(fd) {}
    bool readAndWrite(int source, std::uint64_t from, std::uint64_t to);

    FileOps& ops_;
    int fd_;
    bool kernelCopy_ = true;
};

// A file that stands under the target's name, a symbolic link included, is replaced by a rename
// or left alone; none is ever opened, so a link planted there is never followed.
class DurableFile {
public:
    enum class CreateResult { Created, NameTaken, Failed };

    // fileMode: what every file written through this object is created with (before the umask),
    // whatever an old file under the name had; who may read a file is the caller's decision.
    // ops must outlive this object; the default one uses the system calls.
    explicit DurableFile(mode_t fileMode, FileOps& ops = systemFileOps());

    // Replaces the file's content with bytes. On failure the temporary file is removed and the
    // target keeps its old content, except when only the final sync of the directory failed:
    // then the new content is in place but not known to be on disk, which counts as failure.
    bool replace(const std::string& path, std::string_view bytes) const;

    // The same, for content that fill writes: e.g. parts of the current file copied by the kernel
    // and a few new bytes. False from fill fails the replace. opened, when given, receives the new
    // file open for reading once it stands under the name, also when only the directory sync
    // failed after that.
    bool replaceWith(const std::string& path, const std::function<bool(ContentWriter&)>& fill,
                     UniqueFd* opened = nullptr) const;

    // Writes bytes under a name that must be new; an existing file is never replaced (NameTaken,
    // so the caller can try another name). On any failure the name is left free. opened, when
    // given, receives the new file open for reading once it is Created.
    CreateResult createNew(const std::string& path, std::string_view bytes, UniqueFd* opened = nullptr) const;

    // Gives an existing file a name that must be new (NameTaken when it is not), e.g. to turn a
    // saved file into its backup without writing its bytes a second time. The file always has
    // exactly one of the two names, also across a crash.
    CreateResult moveNew(const std::string& from, const std::string& to) const;

    // The temporary file beside path. A stale one from a crash is removed, never written into.
    static std::string temporaryPath(const std::string& path);

    static FileOps& systemFileOps();

private:
    bool writeTemporary(const std::string& temporary, const std::function<bool(ContentWriter&)>& fill,
                        UniqueFd* opened) const;

    mode_t fileMode_;
    FileOps& ops_;
};

} // namespace kelm::platform
