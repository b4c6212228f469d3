#pragma once

#include <chrono>
#include <netinet/in.h>

namespace kelm::platform {

enum class DatagramWait {
    Received, // one datagram taken from the socket; its content is dropped
    Silence,  // the deadline passed first
    Woken,    // wakeFd became readable first
    Failed,   // the socket reports an error
};

// Waits on the UDP socket fd for one datagram until deadline, by poll rather than the socket's
// receive time-out, so the wait ends whether or not such a time-out could be set. wakeFd (-1 for
// none) ends the wait early when it becomes readable. The sender is stored for Received.
DatagramWait waitForDatagram(int fd, std::chrono::steady_clock::time_point deadline, sockaddr_in& sender,
                             int wakeFd = -1);

} // namespace kelm::platform
