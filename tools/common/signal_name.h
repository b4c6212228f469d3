#pragma once

#include <cstring>
#include <string>

namespace kelm::tools {

// "SIGTERM" and the like, for the tools' output lines; "signal N" for a number without a name.
inline std::string signalName(int sig)
{
    if (const char* abbrev = sigabbrev_np(sig))
        return std::string("SIG") + abbrev;
    return "signal " + std::to_string(sig);
}

} // namespace kelm::tools
