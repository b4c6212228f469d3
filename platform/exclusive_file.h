#pragma once

#include "platform/durable_file.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kelm::platform {

// A file opened "without sharing": open(2) plus an exclusive flock(2) held until close. The two
// programs open KELM.conf and the trace log this way; waiting for the other one is bounded. A
// symbolic link under the name is never followed: the open fails.
// The lock belongs to the file, not to its name: an open that was granted the lock on a file
// which meanwhile lost its name (replaced by a rename) tries again on the file that has it now,
// within the same wait.
class ExclusiveFile {
public:
    static constexpr std::chrono::milliseconds kDefaultLockWait{1000};

    enum class Mode {
        ReadWriteCreate, // read and write, create when missing, never truncate
        ReadOnly,        // read only, never create
    };

    // Nothing when the file cannot be opened or the lock is not granted within lockWait.
    // createMode applies only when the file is created (before the umask), and to the new file of
    // replaceContent; owner-only unless the caller says who else may read it.
    static std::optional<ExclusiveFile> open(const std::string& path, Mode mode, mode_t createMode = 0600,
                                             std::chrono::milliseconds lockWait = kDefaultLockWait);

    ExclusiveFile(ExclusiveFile&& other) noexcept;
    ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;
    ~ExclusiveFile();

    std::optional<std::uint64_t> size() const;
    // The whole content from the beginning.
    std::optional<std::string> readAll() const;
    // Writes at the end of the file; true when every byte was written.
    bool append(std::string_view data);
    // Makes the file's name hold exactly data, by a durable write of a new file (with the mode
    // given to open for creation) that is renamed over it. A crash leaves the old or the new
    // content, never a mix. The lock stays on the old file until close, so a program waiting for
    // it goes on to the new file only once this one is closed.
    bool replaceContent(std::string_view data, FileOps& ops = DurableFile::systemFileOps());
    void close();

private:
    ExclusiveFile(int fd, std::string path, mode_t createMode)
        : fd_(fd), path_(std::move(path)), createMode_(createMode)
    {
    }
    bool writeAll(std::string_view data);
    int fd_ = -1;
    std::string path_;
    mode_t createMode_ = 0600;
};

} // namespace kelm::platform
