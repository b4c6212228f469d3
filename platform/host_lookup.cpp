/*
 * Thin wrappers over the system resolver. A forward lookup is limited to IPv4, and only its first
 * address is turned into dotted text. A reverse lookup insists on a real name.
 */
#include "platform/host_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace kelm::platform {

std::optional<std::string> resolveIPv4(const std::string& hostName)
{
    if (hostName.empty())
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Asking for one socket type keeps a single result per address instead of one per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (::getaddrinfo(hostName.c_str(), nullptr, &hints, &result) != 0 || result == nullptr)
        return std::nullopt;
    std::optional<std::string> dotted;
    char text[INET_ADDRSTRLEN];
    // Only the first entry is used. AF_INET in the hints makes its address a sockaddr_in.
    const auto* address = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
        dotted = text;
    ::freeaddrinfo(result);
    return dotted;
}

std::optional<std::string> reverseName(in_addr address)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr = address;
    char name[NI_MAXHOST];
    // NI_NAMEREQD makes the call fail when there is no name, instead of handing back the numeric
    // form.
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&peer), sizeof peer, name, sizeof name, nullptr, 0,
                      NI_NAMEREQD) != 0)
        return std::nullopt;
    return std::string(name);
}

} // namespace kelm::platform
