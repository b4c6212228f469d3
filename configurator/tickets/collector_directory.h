#pragma once

// The collector's directory as the reader sees it: which files hold tickets, in the order they
// were written, taken as they stood at one instant although the service goes on writing.

#include "platform/unique_fd.h"
#include "store/collector_files.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kelm::tickets {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What tells that a file's content changed in place (the service never does that; someone else may).
struct FileStamp {
    off_t size = 0;
    long long modified = 0; // nanoseconds
    bool operator==(const FileStamp&) const = default;
};

using store::EarlierFile;

struct CollectorSnapshot {
    std::vector<EarlierFile> earlier; // backups and kept-aside files, in writing order
    platform::UniqueFd current;       // the collector file, open for reading; none when missing
    std::string currentRefused;       // why a collector file that is there was not opened
    FileIdentity currentId;
    // The collector file is also this earlier file (a move cut short between its link and unlink):
    // its tickets are that file's.
    std::optional<std::string> currentAlsoNamed;
};

class CollectorDirectory {
public:
    // Where a snapshot has got to; a test seam that lets the files change at that very point.
    enum class Moment { Listed, Opened };
    using StepHook = std::function<void(Moment)>;

    // directory ends in '/'.
    CollectorDirectory(std::string directory, std::string base, StepHook betweenSteps = {});

    // The files as they stood at one instant, retried while a roll-over makes the listing and the
    // open disagree. Nothing, with error set, when the directory cannot be read or the files kept
    // changing.
    std::optional<CollectorSnapshot> snapshot(std::string& error) const;

    // An earlier file or the collector file, opened for reading: a regular file, never through a
    // symbolic link or a device. Not valid, with error set, on failure; errno ENOENT when missing.
    platform::UniqueFd open(const std::string& name, std::string& error) const;

    const std::string& directory() const { return directory_; }
    const std::string& base() const { return base_; }

private:
    std::optional<std::vector<EarlierFile>> list(std::string& error) const;
    void orderWithinSeconds(std::vector<EarlierFile>& files) const;

    std::string directory_;
    std::string base_;
    StepHook betweenSteps_;
};

FileIdentity identityOf(int fd);
FileStamp stampOf(int fd);

} // namespace kelm::tickets
