#pragma once

#include <sys/stat.h>

namespace kelm::test {

// umask 0 for the lifetime of the object (and for the children started meanwhile): a file created
// then shows the mode its creator asked for, not what the umask left of it.
class PermissiveUmask {
public:
    PermissiveUmask() : previous_(::umask(0)) {}
    PermissiveUmask(const PermissiveUmask&) = delete;
    PermissiveUmask& operator=(const PermissiveUmask&) = delete;
    ~PermissiveUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

} // namespace kelm::test
