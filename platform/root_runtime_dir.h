#pragma once

#include "platform/unique_fd.h"

#include <string>

namespace kelm::platform {

// The runtime directory (XDG_RUNTIME_DIR) of a program run as root from another user's session,
// whose own runtime directory it must not use. That is root's login directory (/run/user/0) where
// one exists that only root can change; otherwise a fresh 0700 directory under the first usable
// parent (/run, else /tmp), removed again when this object goes. Empty when none could be made.
class RootRuntimeDirectory {
public:
    explicit RootRuntimeDirectory(std::string loginDirectory = "/run/user/0", std::string parent = "/run",
                                  std::string fallbackParent = "/tmp");
    RootRuntimeDirectory(const RootRuntimeDirectory&) = delete;
    RootRuntimeDirectory& operator=(const RootRuntimeDirectory&) = delete;
    ~RootRuntimeDirectory();

    const std::string& path() const { return path_; }
    // True when the directory was made here (and goes with this object).
    bool madeHere() const { return created_.valid(); }

private:
    bool makePrivate(const std::string& parent);

    std::string path_;
    UniqueFd created_; // the directory made here, opened without following a link
};

} // namespace kelm::platform
