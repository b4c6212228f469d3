/*
 * Watches one directory through a non-blocking inotify descriptor and lets a caller sleep until
 * something about the files may have changed. The constructor drops the descriptor when the watch
 * cannot be added, so watching() tells whether events can arrive at all. wait polls that
 * descriptor together with the stop wake's descriptor against one deadline. After each readiness
 * it empties the queue through drain, which asks concerns about each event's name.
 */
#include "configurator/tickets/directory_watch.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace kelm::tickets {

namespace {

// A save renames a temporary file onto the collector file; a roll-over moves the collector file
// to a backup's name (or links and unlinks it); a start may keep it aside the same way.
constexpr std::uint32_t kEvents =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

DirectoryWatch::DirectoryWatch(const std::string& directory, std::function<bool(std::string_view)> concerns,
                               const std::stop_token& stop)
    : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), concerns_(std::move(concerns)), wake_(stop)
{
    // IN_ONLYDIR makes a path that is not a directory fail here too; either failure leaves the
    // watch invalid.
    if (inotify_.valid() && ::inotify_add_watch(inotify_.get(), directory.c_str(), kEvents | IN_ONLYDIR) < 0)
        inotify_.reset();
}

// Reads every queued event; true when one concerns the files.
bool DirectoryWatch::drain()
{
    // Aligned so that the cast of the buffer's bytes to inotify_event below is to an aligned
    // address.
    alignas(inotify_event) std::array<char, 8192> buffer;
    bool relevant = false;
    for (;;) {
        const ssize_t n = ::read(inotify_.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        // With IN_NONBLOCK an empty queue makes read fail, which ends the drain; the loop reads
        // again until then, so no queued event is left behind.
        if (n <= 0)
            return relevant;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            // Each record is the header plus len bytes of name, so a record with len 16 moves at
            // by sizeof(inotify_event) + 16.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Overflow, a deleted or moved directory, or an ended watch count whatever the name,
            // since events may have been lost.
            if ((event->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0 ||
                (event->len > 0 && concerns_(std::string_view(event->name))))
                relevant = true;
        }
    }
}

void DirectoryWatch::wait(std::chrono::milliseconds interval)
{
    // One fixed deadline, so interruptions and events of no concern never stretch the whole wait
    // past interval.
    const auto deadline = std::chrono::steady_clock::now() + interval;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        std::array<pollfd, 2> fds{pollfd{inotify_.get(), POLLIN, 0}, pollfd{wake_.fd(), POLLIN, 0}};
        const int rc = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
        if (rc < 0 && errno == EINTR)
            continue;
        // Timeout, a poll error, or a stop request all end the wait.
        if (rc <= 0 || (fds[1].revents & POLLIN) != 0)
            return;
        // Events of no concern fall through and poll again with the time left.
        if ((fds[0].revents & POLLIN) != 0 && drain())
            return;
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            // Dropping the descriptor makes watching() false.
            inotify_.reset();
            return;
        }
    }
}

} // namespace kelm::tickets
