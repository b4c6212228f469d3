#include "shared/pbx_search.h"

#include "platform/datagram_wait.h"
#include "platform/host_lookup.h"
#include "platform/stop_wake.h"
#include "platform/unique_fd.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/time.h>

namespace kelm {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPasses = 3;
constexpr std::size_t kMaxHostNameLength = 255;

using platform::ipv4;

std::string dotted(in_addr address)
{
    char text[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

FoundPbx foundAt(in_addr address)
{
    const auto name = platform::reverseName(address);
    return {name && isPlainHostName(*name) ? *name : dotted(address), dotted(address)};
}

bool setReceiveTimeout(int fd, std::chrono::milliseconds wait)
{
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
    return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

} // namespace

bool isPlainHostName(std::string_view name)
{
    return !name.empty() && name.size() <= kMaxHostNameLength && std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Read as Latin-1, as every text of the system is: 0x80..0x9F are control characters too.
        return byte < 0x20 || (byte >= 0x7F && byte < 0xA0);
    });
}

std::vector<std::string> PbxSearchResult::names() const
{
    std::vector<std::string> all;
    for (const auto& pbx : found)
        all.push_back(pbx.name);
    return all;
}

PbxSearch::PbxSearch(PbxSearchSettings settings) : settings_(std::move(settings)) {}

PbxSearchResult PbxSearch::run(std::stop_token stop) const
{
    PbxSearchResult result;
    const platform::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        return result;

    // A port held by another probe is no reason to stop: the system then picks one at the first send.
    const sockaddr_in local = ipv4(in_addr{htonl(INADDR_ANY)}, settings_.ports.local);
    (void)::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local);

    // The passes end by the poll deadlines below, so a refused time-out costs only the caller's
    // trace line, never an endless wait.
    result.receiveTimeoutSet = setReceiveTimeout(socket.get(), settings_.quietEnd);

    in_addr group{};
    const bool addressable = ::inet_pton(AF_INET, settings_.group.c_str(), &group) == 1;
    const platform::StopWake stopWake(stop);
    std::set<std::uint32_t> known; // addresses that have answered

    for (int pass = 0; pass < kPasses && !stop.stop_requested(); ++pass) {
        const auto passEnd = Clock::now() + settings_.passLimit;
        if (addressable) {
            for (const std::uint16_t port : {settings_.ports.first, settings_.ports.second}) {
                const sockaddr_in to = ipv4(group, port);
                (void)::sendto(socket.get(), kProbeDatagram.data(), kProbeDatagram.size(), 0,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }
        }
        auto quietEnd = Clock::now() + settings_.quietEnd;
        sockaddr_in from{};
        while (!stop.stop_requested() && platform::waitForDatagram(socket.get(), std::min(quietEnd, passEnd), from,
                                                                   stopWake.fd()) == platform::DatagramWait::Received) {
            ++result.datagrams;
            // The same sender answers on both ports and in every pass: one look-up each.
            if (known.insert(from.sin_addr.s_addr).second && !stop.stop_requested())
                result.found.push_back(foundAt(from.sin_addr));
            quietEnd = Clock::now() + settings_.quietEnd;
        }
    }
    return result;
}

} // namespace kelm
