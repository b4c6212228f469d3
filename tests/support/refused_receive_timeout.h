#pragma once

#include <gtest/gtest.h>

namespace kelm::test {

// From now on, setting a socket's receive time-out (SO_RCVTIMEO) fails with ENOPROTOOPT on the
// calling thread and on the threads and processes it starts; nothing else changes. A seccomp
// filter, so it cannot be undone: call it on a thread made for the purpose.
::testing::AssertionResult refuseReceiveTimeoutsOnThisThread();

} // namespace kelm::test
