/*
 * Opens a regular file and holds an exclusive flock on it, bounded by a deadline. After the lock
 * is granted, it checks that the locked file still holds the name. The object owns the descriptor,
 * and so the lock, until close, destruction or a move hands it on. Reads go by pread from offset
 * zero, and append seeks to the end before writing. replaceContent gives the name to a new file
 * written through DurableFile with the creation mode from open, while the lock stays on the old
 * descriptor.
 */
#include "platform/exclusive_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kelm::platform {

namespace {

// The lock is tried before the deadline is checked, so even a zero wait gets one attempt. A
// non-blocking try every 5 ms lets the wait end at the deadline. Any error other than EWOULDBLOCK
// or EINTR fails at once.
bool lockBefore(int fd, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

std::optional<ExclusiveFile> ExclusiveFile::open(const std::string& path, Mode mode, mode_t createMode,
                                                 std::chrono::milliseconds lockWait)
{
    // O_NONBLOCK: a FIFO or device planted under the name must fail the type check below, not
    // block the open; for a regular file it changes nothing. O_NOFOLLOW: a link planted there
    // would have root write wherever its owner chose.
    const int flags = (mode == Mode::ReadWriteCreate ? (O_RDWR | O_CREAT) : O_RDONLY) | O_NONBLOCK | O_NOFOLLOW;
    // One deadline covers every lock wait and every reopen after the name moved to another file.
    const auto deadline = std::chrono::steady_clock::now() + lockWait;
    for (;;) {
        int fd;
        do {
            fd = ::open(path.c_str(), flags | O_CLOEXEC, createMode);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return std::nullopt;
        struct stat st {};
        // S_ISREG turns away directories, FIFOs and devices before any lock is taken on them.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !lockBefore(fd, deadline)) {
            ::close(fd);
            return std::nullopt;
        }
        // While this open waited, the holder may have put a new file under the name: the old one
        // is no longer what the name stands for.
        struct stat named {};
        // The same device and inode mean the name still stands for the locked file. If lstat fails
        // because the name was removed, the loop reopens: ReadWriteCreate creates a new file
        // there, and ReadOnly fails.
        if (::lstat(path.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino)
            return ExclusiveFile(fd, path, createMode);
        ::close(fd);
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
    }
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), createMode_(other.createMode_)
{
    other.fd_ = -1;
}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept
{
    if (this != &other) {
        // Releases this object's own file and lock before it takes over the other's descriptor.
        close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        createMode_ = other.createMode_;
        other.fd_ = -1;
    }
    return *this;
}

ExclusiveFile::~ExclusiveFile()
{
    close();
}

void ExclusiveFile::close()
{
    if (fd_ >= 0) {
        ::close(fd_); // releases the lock
        fd_ = -1;
    }
}

std::optional<std::uint64_t> ExclusiveFile::size() const
{
    struct stat st {};
    // The size of the open, locked file, which after replaceContent is no longer the file under
    // the name.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::string> ExclusiveFile::readAll() const
{
    if (fd_ < 0)
        return std::nullopt;
    std::string content;
    char buffer[8192];
    off_t offset = 0;
    for (;;) {
        // pread reads from offset zero whatever position an earlier append left behind.
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            return content;
        content.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
}

bool ExclusiveFile::writeAll(std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A short write leaves the rest for the next round.
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool ExclusiveFile::append(std::string_view data)
{
    // Seeks to the end first because the file is not opened with O_APPEND.
    if (fd_ < 0 || ::lseek(fd_, 0, SEEK_END) < 0)
        return false;
    return writeAll(data);
}

bool ExclusiveFile::replaceContent(std::string_view data, FileOps& ops)
{
    if (fd_ < 0)
        return false;
    // The new file gets createMode_, not the old file's mode. This descriptor keeps the old file,
    // so size and readAll go on reading the old content.
    return DurableFile(createMode_, ops).replace(path_, data);
}

} // namespace kelm::platform
