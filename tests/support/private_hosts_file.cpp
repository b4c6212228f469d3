#include "tests/support/private_hosts_file.h"

#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <thread>

namespace kelm::test {

namespace {

// The calling thread into a mount namespace of its own where /etc/hosts is file; "" when done.
std::string mountHostsFile(const std::filesystem::path& file)
{
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    // Private first, or the bind mount would propagate back into the machine's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("making / private: ") + std::strerror(errno);
    if (::mount(file.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
        return std::string("bind-mounting over /etc/hosts: ") + std::strerror(errno);
    return "";
}

} // namespace

::testing::AssertionResult withHostsFile(const std::string& hostsText, const std::function<void()>& body)
{
    const TempDir dir("hosts");
    const auto file = dir / "hosts";
    writeFile(file, hostsText);
    std::string failure;
    // A thread of its own: unsharing the mount namespace there leaves the test's other threads,
    // and any later test in this process, with the machine's /etc/hosts.
    std::thread runner([&] {
        failure = mountHostsFile(file);
        if (failure.empty())
            body();
    });
    runner.join();
    if (!failure.empty())
        return ::testing::AssertionFailure() << failure;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult hostsFileForThisProcess(const std::string& hostsText)
{
    static const TempDir dir("hosts");
    const auto file = dir / "hosts";
    writeFile(file, hostsText);
    const std::string failure = mountHostsFile(file);
    if (!failure.empty())
        return ::testing::AssertionFailure() << failure;
    return ::testing::AssertionSuccess();
}

} // namespace kelm::test
