/*
 * Answers UDP reachability probes on two ports, each with a socket bound to the own address and a
 * shared socket bound to the group. open creates the sockets and joins the group, descriptors
 * hands them to the caller's poll loop, and serve drains and answers whichever socket is readable.
 * nextRepeat and repeatDue drive the optional repeated answer to the last sender answered. A reply
 * always leaves through the own-address socket of the port it arrived on (replyFd). The destructor
 * closes every socket recorded in endpoints_, including those left behind by a failed open.
 */
#include "tools/pbxsim/probe_responder.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace kelm::pbxsim {
namespace {

// Creates a non-blocking, close-on-exec UDP socket and binds it to address:port. shared sets
// SO_REUSEADDR so that several instances can bind the same group port. Returns -1 with error set,
// and closes the descriptor when bind fails. Being non-blocking matters because serve reads until
// recvfrom fails.
int boundSocket(in_addr address, std::uint16_t port, bool shared, std::string& error)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("UDP socket: ") + std::strerror(errno);
        return -1;
    }
    const int on = 1;
    if (shared)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr = address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = "UDP bind " + addressText(local) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::string addressText(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

ProbeResponder::~ProbeResponder()
{
    for (const auto& endpoint : endpoints_)
        ::close(endpoint.fd);
}

// Opens the own-address socket of each port before its group socket, so the group endpoint can
// carry the own socket as replyFd. After success endpoints_ holds four entries, in the order own
// then group for each port. The first failure returns false with error set, and the endpoints
// already pushed stay for the destructor to close.
bool ProbeResponder::open(std::string& error)
{
    in_addr group{};
    ::inet_pton(AF_INET, kGroup, &group);
    for (const std::uint16_t port : kPorts) {
        const int own = boundSocket(address_, port, false, error);
        if (own < 0)
            return false;
        endpoints_.push_back({own, port, false, own});
        const int shared = boundSocket(group, port, true, error);
        if (shared < 0)
            return false;
        endpoints_.push_back({shared, port, true, own});
        ip_mreq membership{};
        membership.imr_multiaddr = group;
        // The membership is tied to the interface of address_, so each instance on its own
        // loopback address receives the group datagrams there.
        membership.imr_interface = address_;
        if (::setsockopt(shared, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
            error = std::string("joining ") + kGroup + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

std::vector<int> ProbeResponder::descriptors() const
{
    std::vector<int> fds;
    for (const auto& endpoint : endpoints_)
        fds.push_back(endpoint.fd);
    return fds;
}

// A descriptor that is not among the endpoints is ignored. Each datagram read is logged, either as
// ignored with a reason or as answered.
void ProbeResponder::serve(int fd, bool answer, const char* whyNot)
{
    const Endpoint* endpoint = nullptr;
    for (const auto& e : endpoints_)
        if (e.fd == fd)
            endpoint = &e;
    if (endpoint == nullptr)
        return;
    // Drain what is queued, so a burst never leaves datagrams behind for the next poll.
    while (true) {
        char buffer[2048];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        // The loop ends at the first failing recvfrom, which is normally EAGAIN once the
        // non-blocking socket is empty.
        if (n < 0)
            return;
        const std::string head = "from=" + addressText(from) + " port=" + std::to_string(endpoint->port) +
                                 " via=" + (endpoint->group ? "group" : "address") + " bytes=" + std::to_string(n);
        const std::uint16_t fromPort = ntohs(from.sin_port);
        const std::uint32_t fromHost = ntohl(from.sin_addr.s_addr);
        const char* reason = answer ? nullptr : whyNot;
        // Never to another PBX's probe port (two simulators would answer each other without end),
        // nor to an address that cannot have sent a datagram.
        if (reason == nullptr && (fromPort == kPorts[0] || fromPort == kPorts[1]))
            reason = "sender-is-a-probe-port";
        if (reason == nullptr &&
            (fromPort == 0 || fromHost == 0 || IN_MULTICAST(fromHost) || fromHost == INADDR_BROADCAST))
            reason = "no-valid-sender";
        if (reason != nullptr) {
            out_.line("probe", head + " ignored reason=" + reason);
            continue;
        }
        // The reply depends only on the own address, not on what the datagram contained.
        const std::string reply = answerText();
        const ssize_t sent = ::sendto(endpoint->replyFd, reply.data(), reply.size(), 0,
                                      reinterpret_cast<const sockaddr*>(&from), sizeof from);
        if (sent < 0)
            out_.line("probe", head + " answer-failed error=" + printable(std::strerror(errno)));
        else
            out_.line("probe", head + " answered");
        // Each answered sender replaces the repeat target. The keep-sending line is logged only
        // when the target changes, and the next repeat falls due one interval after this answer.
        if (keepSending_.count() > 0) {
            const bool sameTarget =
                repeat_ && repeat_->to.sin_addr.s_addr == from.sin_addr.s_addr && repeat_->to.sin_port == from.sin_port;
            if (!sameTarget)
                out_.line("probe", "keep-sending to=" + addressText(from) +
                                       " every=" + std::to_string(keepSending_.count()) + "ms");
            repeat_ = Repeat{endpoint->replyFd, from, std::chrono::steady_clock::now() + keepSending_};
        }
    }
}

std::string ProbeResponder::answerText() const
{
    char ownText[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &address_, ownText, sizeof ownText);
    return std::string("pbxsim ") + ownText;
}

std::optional<std::chrono::steady_clock::time_point> ProbeResponder::nextRepeat() const
{
    if (!repeat_)
        return std::nullopt;
    return repeat_->next;
}

// When answering is off, the target is dropped rather than paused. Turning answering back on
// therefore resumes nothing until a new probe is answered.
void ProbeResponder::repeatDue(std::chrono::steady_clock::time_point now, bool answer)
{
    if (!repeat_)
        return;
    if (!answer) {
        out_.line("probe", "keep-sending stopped to=" + addressText(repeat_->to));
        repeat_.reset();
        return;
    }
    // A call before the due time does nothing, so the poll loop may call this on every wake-up.
    if (now < repeat_->next)
        return;
    const std::string reply = answerText();
    (void)::sendto(repeat_->fd, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&repeat_->to),
                   sizeof repeat_->to);
    // Late wake-ups do not pile up into a burst: the next one is an interval from now.
    repeat_->next = now + keepSending_;
}

} // namespace kelm::pbxsim
