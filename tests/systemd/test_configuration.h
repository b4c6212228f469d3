#pragma once

#include <filesystem>

namespace kelm::test {

// KELM.conf in dir as tallyconf saves it: the PBX on loopback with pbxsim's password, a 3-second
// PBX time-out, a call-log fetch every second and every trace line.
void writeTestConfiguration(const std::filesystem::path& dir);

} // namespace kelm::test
