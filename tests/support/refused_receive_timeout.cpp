/*
 * Installs a seccomp filter on the calling thread that makes setsockopt(SOL_SOCKET, SO_RCVTIMEO)
 * fail with ENOPROTOOPT and lets every other system call through. The filter is a classic BPF
 * program that tests, in turn, the architecture, the system call number, the level and the option
 * name. Any mismatch jumps to the final allow. PR_SET_NO_NEW_PRIVS is set first because an
 * unprivileged thread may not install a filter without it.
 */
#include "tests/support/refused_receive_timeout.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>

namespace kelm::test {

::testing::AssertionResult refuseReceiveTimeoutsOnThisThread()
{
#if defined(__x86_64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#endif
#if defined(__x86_64__) || defined(__aarch64__)
    // The low halves of the arguments: level and option name are ints.
    constexpr std::uint32_t kLevel = offsetof(seccomp_data, args) + 1 * sizeof(std::uint64_t);
    constexpr std::uint32_t kOption = offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t);
    // A jump offset counts the instructions skipped after the jump. From the arch test, 7 lands on
    // the final ALLOW, and so do 5, 3 and 1 from the later tests. A match falls through to the
    // next load, and the last match falls through to the ERRNO return.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 0, 7),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_setsockopt, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kLevel),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SOL_SOCKET, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kOption),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SO_RCVTIMEO, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOPROTOOPT),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // The length is the instruction count, 10 here, which fits the unsigned short field.
    const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return ::testing::AssertionFailure() << "PR_SET_NO_NEW_PRIVS: " << std::strerror(errno);
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) != 0)
        return ::testing::AssertionFailure() << "PR_SET_SECCOMP: " << std::strerror(errno);
    return ::testing::AssertionSuccess();
#else
    return ::testing::AssertionFailure() << "no seccomp filter for this architecture";
#endif
}

} // namespace kelm::test
