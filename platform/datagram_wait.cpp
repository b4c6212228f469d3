#include "platform/datagram_wait.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace kelm::platform {

DatagramWait waitForDatagram(int fd, std::chrono::steady_clock::time_point deadline, sockaddr_in& sender, int wakeFd)
{
    while (true) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return DatagramWait::Silence;
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}}; // poll skips a negative descriptor
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(wait, 60000)));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return DatagramWait::Failed;
        }
        if (fds[1].revents != 0)
            return DatagramWait::Woken;
        if (fds[0].revents == 0)
            continue; // the loop head decides whether the deadline has passed
        // Also on an error alone: the receive reports it and clears it.
        char buffer[256];
        socklen_t length = sizeof sender;
        if (::recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &length) >= 0)
            return DatagramWait::Received;
        // Readable yet empty: a datagram dropped on its checksum after poll saw it.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return DatagramWait::Failed;
    }
}

} // namespace kelm::platform
