#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelm {

// The unit template of the metering service, as the build also installs it (placeholders
// @PROGRAM_DIR@ and, between double quotes, @PROGRAM_DIR_IN_QUOTES@ for the directory of tallysvc,
// without its final '/').
std::string_view serviceUnitTemplate();

// The unit file that starts tallysvc in programDirectory; nothing when systemd would not take
// that directory in ExecStart= (a quote, a backslash, a control character, or not UTF-8).
std::optional<std::string> serviceUnitFile(std::string_view programDirectory);

} // namespace kelm
