#pragma once

// Waits for a change among the collector's files: inotify on their directory where it can be had,
// and in any case no longer than a bounded interval, so that a change inotify does not see (a
// network file system, a full event queue) is found by looking again.

#include "platform/stop_wake.h"
#include "platform/unique_fd.h"

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

namespace kelm::tickets {

class DirectoryWatch {
public:
    // concerns: whether an event about this name in the directory is worth a look.
    DirectoryWatch(const std::string& directory, std::function<bool(std::string_view)> concerns,
                   const std::stop_token& stop);

    // Returns after a change that concerns, a stop request, or at most interval.
    void wait(std::chrono::milliseconds interval);
    bool watching() const { return inotify_.valid(); }

private:
    bool drain();

    platform::UniqueFd inotify_;
    std::function<bool(std::string_view)> concerns_;
    platform::StopWake wake_;
};

} // namespace kelm::tickets
