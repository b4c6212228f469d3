/*
 * Serves the simulated PBX's admin SOAP services on one TCP listener through a single gSOAP
 * context that is built once, points its user field at the Pbx and is reused for every connection.
 * The owner polls listenFd and calls acceptOne when it is readable. acceptOne either serves one
 * request and closes the connection, or, in hang mode, takes the socket out of the context and
 * keeps it unanswered in held_. heldFds, serviceHeld, expireHeld and nextHeldDeadline let the same
 * poll loop watch those sockets, drop them when the client closes or their deadline passes, and
 * time its wait.
 */
#include "tools/pbxsim/http_front.h"

#include "shared/soap/namespace_tables.h"
#include "shared/soap/wire_profile.h"
#include "soapH.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace kelm::pbxsim {
namespace {

// gSOAP takes whole seconds when positive and microseconds when negative.
int soapTimeout(double seconds)
{
    // Negating turns seconds into gSOAP's microsecond form so fractions survive: 0.5 gives
    // -500000, half a second, where a positive value would count whole seconds.
    return -static_cast<int>(std::lround(seconds * 1e6));
}

std::string peerText(struct soap* soap)
{
    in_addr address{};
    // soap->ip is held in host byte order while inet_ntop wants network order; if inet_ntop fails
    // the text stays "?".
    address.s_addr = htonl(static_cast<std::uint32_t>(soap->ip));
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return std::string(text) + ":" + std::to_string(soap->port);
}

} // namespace

HttpFront::HttpFront(Pbx& pbx) : pbx_(pbx), soap_(soap_new())
{
    // Without a context every other method sees soap_ null: listening() is false and open()
    // reports the error.
    if (soap_ == nullptr)
        return;
    kelm::pbx_soap::applyWireProfile(soap_);
    soap_set_namespaces(soap_, kelm::pbx_soap::pbxServerNamespaces());
    soap_->user = &pbx_;
    soap_->bind_flags = SO_REUSEADDR; // reopen at once after a power cycle, TIME_WAIT or not
    // Bounds soap_accept's wait; acceptOne is only reached after poll reported the listener
    // readable.
    soap_->accept_timeout = soapTimeout(0.5);
    soap_->recv_timeout = soapTimeout(pbx.options.ioTimeout);
    soap_->send_timeout = soapTimeout(pbx.options.ioTimeout);
    // The whole request may take twice the per-operation limit, e.g. an io timeout of 5 s gives 10
    // s.
    soap_->transfer_timeout = soapTimeout(2 * pbx.options.ioTimeout);
}

HttpFront::~HttpFront()
{
    // Releases every held connection and closes the listener before the context that holds the
    // master socket is freed.
    close("stop");
    if (soap_ != nullptr) {
        soap_destroy(soap_);
        soap_end(soap_);
        soap_free(soap_);
    }
}

bool HttpFront::listening() const
{
    return soap_ != nullptr && soap_valid_socket(soap_->master);
}

bool HttpFront::open(std::string& error)
{
    if (soap_ == nullptr) {
        error = "no SOAP context";
        return false;
    }
    if (listening())
        return true;
    // Backlog of 16; gSOAP's own errnum is preferred over errno for the message.
    if (!soap_valid_socket(soap_bind(soap_, pbx_.options.address.c_str(), kPort, 16))) {
        error = "TCP bind " + pbx_.options.address + ":" + std::to_string(kPort) + ": " +
                std::strerror(soap_->errnum != 0 ? soap_->errnum : errno);
        return false;
    }
    return true;
}

void HttpFront::close(const char* reason)
{
    // Releases from the back so each erase leaves the remaining indices valid.
    while (!held_.empty())
        release(held_.size() - 1, reason);
    if (listening()) {
        ::close(soap_->master);
        // Marking the socket invalid makes listening() false and lets a later open() bind again.
        soap_->master = SOAP_INVALID_SOCKET;
    }
}

int HttpFront::listenFd() const
{
    return listening() ? soap_->master : -1;
}

std::vector<int> HttpFront::heldFds() const
{
    std::vector<int> fds;
    for (const auto& h : held_)
        fds.push_back(h.fd);
    return fds;
}

void HttpFront::acceptOne()
{
    if (!listening() || !soap_valid_socket(soap_accept(soap_)))
        return;
    pbx_.peer = peerText(soap_);
    // At most kMaxHeld connections are kept; at the limit index 0 is released, the oldest since
    // entries are appended at the back.
    if (pbx_.options.httpHang) {
        // Taken from the context unread: the client waits for an answer that never comes.
        if (held_.size() >= kMaxHeld)
            release(0, "limit");
        const auto hold =
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pbx_.options.holdTimeout));
        held_.push_back({soap_->socket, pbx_.peer, Clock::now() + hold});
        // The context no longer refers to the socket, so the next accept or cleanup does not close
        // it.
        soap_->socket = SOAP_INVALID_SOCKET;
        pbx_.out.line("hold", "peer=" + pbx_.peer);
        return;
    }
    const int rc = soap_serve(soap_);
    if (rc != SOAP_OK || soap_->error != SOAP_OK)
        pbx_.out.line("http", "error code=" + std::to_string(rc != SOAP_OK ? rc : soap_->error) + " peer=" + pbx_.peer);
    // Frees the request's data and closes the connection so the context is ready for the next
    // accept.
    soap_destroy(soap_);
    soap_end(soap_);
    soap_force_closesock(soap_);
}

void HttpFront::release(std::size_t index, const char* reason)
{
    ::close(held_[index].fd);
    pbx_.out.line("release", "peer=" + held_[index].peer + " reason=" + reason);
    held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(index));
}

void HttpFront::serviceHeld(int fd)
{
    for (std::size_t i = 0; i < held_.size(); ++i) {
        if (held_[i].fd != fd)
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // Whatever arrives is read and discarded; 0 means the client closed, a hard error also
        // releases, while would-block or an interrupt keeps the connection held.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            release(i, "closed");
        return;
    }
}

void HttpFront::expireHeld(Clock::time_point now)
{
    // Walks downward so erasing index i does not skip the entry that moves into its place.
    for (std::size_t i = held_.size(); i-- > 0;)
        if (held_[i].deadline <= now)
            release(i, "timeout");
}

bool HttpFront::nextHeldDeadline(Clock::time_point& deadline) const
{
    if (held_.empty())
        return false;
    deadline = held_.front().deadline;
    for (const auto& h : held_)
        deadline = std::min(deadline, h.deadline);
    return true;
}

} // namespace kelm::pbxsim
