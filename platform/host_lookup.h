#pragma once

#include <netinet/in.h>
#include <optional>
#include <string>

namespace kelm::platform {

// Dotted form of the first IPv4 address of a host name (or of a dotted address itself);
// nothing when the name does not resolve.
std::optional<std::string> resolveIPv4(const std::string& hostName);

// The name a reverse look-up gives for an IPv4 address, as the resolver hands it over (nothing
// checks that it is a sensible host name); nothing when there is none.
std::optional<std::string> reverseName(in_addr address);

} // namespace kelm::platform
