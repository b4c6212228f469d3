/*
 * Wires a stop callback that writes 1 to a non-blocking eventfd, which makes the descriptor
 * readable to poll once a stop is requested.
 */
#include "platform/stop_wake.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kelm::platform {

StopWake::StopWake(const std::stop_token& stop)
    : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), callback_(stop, [this] {
          const std::uint64_t one = 1;
          if (fd_.valid())
              (void)!::write(fd_.get(), &one, sizeof one);
      })
{
}

} // namespace kelm::platform
