#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace kelm::test {

// Runs body on a thread of its own in a mount namespace of its own, in which /etc/hosts holds
// hostsText (bind-mounted from a temporary file), so that reverse look-ups give the names a test
// chose. Threads and programs that body starts share that namespace; nothing outside sees it.
// Failure when the namespace or the mount cannot be made (body then does not run).
::testing::AssertionResult withHostsFile(const std::string& hostsText, const std::function<void()>& body);

// The same for the whole process, for good: for a test program whose tests each run in a process
// of their own, and whose look-ups run on threads it has yet to start (a Qt dialog's worker). Call
// it while the process has one thread only, before the QApplication.
::testing::AssertionResult hostsFileForThisProcess(const std::string& hostsText);

} // namespace kelm::test
