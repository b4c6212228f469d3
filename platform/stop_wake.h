#pragma once

#include "platform/unique_fd.h"

#include <functional>
#include <stop_token>

namespace kelm::platform {

// A descriptor that becomes readable once a stop is requested on the token, so that a poll loop
// ends at once instead of at its next deadline. fd() is -1 when no eventfd could be made: the loop
// then notices the stop only between its waits.
class StopWake {
public:
    explicit StopWake(const std::stop_token& stop);
    StopWake(const StopWake&) = delete;
    StopWake& operator=(const StopWake&) = delete;

    int fd() const { return fd_.get(); }

private:
    UniqueFd fd_;
    std::stop_callback<std::function<void()>> callback_; // after fd_: it may fire at construction
};

} // namespace kelm::platform
