#include "platform/durable_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace kelm::platform {

namespace {

std::string directoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

int FileOps::createExclusive(const std::string& path, mode_t mode)
{
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

ssize_t FileOps::write(int fd, const char* data, size_t size)
{
    return ::write(fd, data, size);
}

ssize_t FileOps::copyFileRange(int in, off_t* inOffset, int out, size_t size)
{
    return ::copy_file_range(in, inOffset, out, nullptr, size, 0);
}

ssize_t FileOps::pread(int fd, char* data, size_t size, off_t offset)
{
    return ::pread(fd, data, size, offset);
}

int FileOps::fsync(int fd)
{
    return ::fsync(fd);
}

int FileOps::close(int fd)
{
    return ::close(fd);
}

int FileOps::rename(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str());
}

int FileOps::renameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // File systems without the flag: link(2) fails with EEXIST as well.
    if (::link(from.c_str(), to.c_str()) != 0)
        return -1;
    if (::unlink(from.c_str()) != 0) {
        // Two names of one file would put its content in two places: the new name goes again.
        const int saved = errno;
        ::unlink(to.c_str());
        errno = saved;
        return -1;
    }
    return 0;
}

int FileOps::unlink(const std::string& path)
{
    return ::unlink(path.c_str());
}

int FileOps::syncDirectory(const std::string& directory)
{
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int result = ::fsync(fd);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return result;
}

bool ContentWriter::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ops_.write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool ContentWriter::copy(int source, std::uint64_t from, std::uint64_t to)
{
    constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (from > to || to > kMaxOffset)
        return false;
    auto offset = static_cast<off_t>(from);
    while (kernelCopy_ && static_cast<std::uint64_t>(offset) < to) {
        const auto wanted = std::min<std::uint64_t>(to - static_cast<std::uint64_t>(offset), 1U << 30);
        const ssize_t n = ops_.copyFileRange(source, &offset, fd_, static_cast<size_t>(wanted));
        if (n > 0)
            continue; // the offset has moved on
        if (n == 0)
            return false; // the source is shorter than it was said to be
        if (errno == EINTR)
            continue;
        // Across file systems, or a file system or kernel without it: the bytes go through here.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        kernelCopy_ = false;
    }
    return readAndWrite(source, static_cast<std::uint64_t>(offset), to);
}

bool ContentWriter::readAndWrite(int source, std::uint64_t from, std::uint64_t to)
{
    char buffer[65536];
    while (from < to) {
        const auto wanted = static_cast<size_t>(std::min<std::uint64_t>(to - from, sizeof buffer));
        const ssize_t n = ops_.pread(source, buffer, wanted, static_cast<off_t>(from));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !write(std::string_view(buffer, static_cast<size_t>(n))))
            return false;
        from += static_cast<std::uint64_t>(n);
    }
    return true;
}

FileOps& DurableFile::systemFileOps()
{
    static FileOps ops;
    return ops;
}

DurableFile::DurableFile(mode_t fileMode, FileOps& ops) : fileMode_(fileMode), ops_(ops) {}

std::string DurableFile::temporaryPath(const std::string& path)
{
    return path + ".tmp";
}

bool DurableFile::writeTemporary(const std::string& temporary, const std::function<bool(ContentWriter&)>& fill,
                                 UniqueFd* opened) const
{
    // A leftover may be a second name of a finished file (a crash inside the link fallback):
    // take the name away rather than write through it.
    ops_.unlink(temporary);
    const int fd = ops_.createExclusive(temporary, fileMode_);
    if (fd < 0)
        return false;
    ContentWriter writer(ops_, fd);
    bool ok = fill(writer);
    // A failed fsync means the data may never reach the disk: not written, never retried here.
    ok = ok && ops_.fsync(fd) == 0;
    if (ok && opened != nullptr) {
        *opened = UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        ok = opened->valid();
    }
    ok = ops_.close(fd) == 0 && ok;
    if (!ok) {
        if (opened != nullptr)
            opened->reset();
        ops_.unlink(temporary);
    }
    return ok;
}

bool DurableFile::replace(const std::string& path, std::string_view bytes) const
{
    return replaceWith(path, [bytes](ContentWriter& writer) { return writer.write(bytes); });
}

bool DurableFile::replaceWith(const std::string& path, const std::function<bool(ContentWriter&)>& fill,
                              UniqueFd* opened) const
{
    const std::string temporary = temporaryPath(path);
    UniqueFd file;
    if (!writeTemporary(temporary, fill, opened != nullptr ? &file : nullptr))
        return false;
    if (ops_.rename(temporary, path) != 0) {
        ops_.unlink(temporary);
        return false;
    }
    // The new file stands under the name from here on, even when its entry may not be durable:
    // the caller must know it to tell its own file from someone else's.
    if (opened != nullptr)
        *opened = std::move(file);
    return ops_.syncDirectory(directoryOf(path)) == 0;
}

DurableFile::CreateResult DurableFile::createNew(const std::string& path, std::string_view bytes,
                                                 UniqueFd* opened) const
{
    const std::string temporary = temporaryPath(path);
    UniqueFd file;
    if (!writeTemporary(
            temporary, [bytes](ContentWriter& writer) { return writer.write(bytes); },
            opened != nullptr ? &file : nullptr))
        return CreateResult::Failed;
    if (ops_.renameNoReplace(temporary, path) != 0) {
        const bool taken = errno == EEXIST;
        ops_.unlink(temporary);
        return taken ? CreateResult::NameTaken : CreateResult::Failed;
    }
    if (ops_.syncDirectory(directoryOf(path)) != 0) {
        // Reported as not written, so the caller will write these bytes again: the name must
        // not keep a second copy of them.
        ops_.unlink(path);
        return CreateResult::Failed;
    }
    if (opened != nullptr)
        *opened = std::move(file);
    return CreateResult::Created;
}

DurableFile::CreateResult DurableFile::moveNew(const std::string& from, const std::string& to) const
{
    if (ops_.renameNoReplace(from, to) != 0)
        return errno == EEXIST ? CreateResult::NameTaken : CreateResult::Failed;
    // Not undone when the directory sync fails: either name is a consistent state after a crash,
    // and the caller's next durable write in this directory syncs it again.
    ops_.syncDirectory(directoryOf(to));
    return CreateResult::Created;
}

} // namespace kelm::platform
