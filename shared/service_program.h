#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelm {

// The metering service's program, in its program directory.
inline constexpr std::string_view kServiceProgram = "tallysvc";

// Root registers tallysvc from its program directory, runs it at every boot and creates KELM.conf,
// the trace log and the call records there: only where nobody but root can replace or change the
// directory, a directory above it, or tallysvc in it. Nothing when that holds; otherwise why not,
// naming the culprit (e.g. "/home/ann is owned by ann (uid 1000), not by root"). A tallysvc that is
// missing from a directory that passes is no problem. programDirectory:
// a real path, as the programs find it through /proc/self/exe.
std::optional<std::string> serviceProgramProblem(const std::string& programDirectory);

} // namespace kelm
