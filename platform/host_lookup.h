#pragma once

#include <cstdint>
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

// The socket address of an IPv4 address and a port in host order.
inline sockaddr_in ipv4(in_addr address, std::uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr = address;
    return sa;
}

} // namespace kelm::platform
