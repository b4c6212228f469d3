// pbxsim: a simulated PBX for the integration tests and the demo. It answers the admin SOAP
// services and the reachability probe as the system expects of a PBX, makes calls into its log,
// and can be switched off, have its sessions expired and misbehave on purpose. `pbxsim --help`
// says everything it does.
#include "tools/common/signal_name.h"
#include "tools/pbxsim/call_journal.h"
#include "tools/pbxsim/call_maker.h"
#include "tools/pbxsim/http_front.h"
#include "tools/pbxsim/pbx.h"
#include "tools/pbxsim/probe_responder.h"
#include "tools/pbxsim/start_log.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

using namespace kelm::pbxsim;
using Clock = std::chrono::steady_clock;
using kelm::tools::signalName;

// Exit 1 when the simulator cannot start or a setup step fails, 2 for a bad command line; a clean
// stop returns 0.
constexpr int kExitCannotStart = 1;
constexpr int kExitUsage = 2;

// Shortest %g form for the settings line: 0.2 prints as "0.2", 5 as "5".
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string settingsLine(const PbxOptions& o, bool httpUp)
{
    // The TCP and UDP ports are fixed in the text; "(down)" marks a listener that was not opened
    // at start.
    std::string line = "address=" + o.address + " tcp=8894" + (httpUp ? "" : "(down)") +
                       " udp=8888,8889 group=" + ProbeResponder::kGroup + " password=" + printable(o.password) +
                       " release=" + printable(o.release) + " calls-per-second=" + number(o.callsPerSecond) +
                       " initial-calls=" + std::to_string(o.initialCalls) +
                       " start-log=" + (o.startLogPath.empty() ? "-" : printable(o.startLogPath)) +
                       " max-calls=" + std::to_string(o.maxCalls) +
                       " journal=" + (o.journalPath.empty() ? "-" : printable(o.journalPath)) +
                       " session-lifetime=" + number(o.sessionLifetime) + " users=" + std::to_string(o.users.size()) +
                       " users-total=" + (o.usersTotal ? std::to_string(*o.usersTotal) : "-") +
                       " io-timeout=" + number(o.ioTimeout);
    std::string switches;
    // Joins the active misbehaviour switches with commas, e.g. "http-hang,non-ascii"; switches
    // with a value show it only when set or nonzero.
    const auto add = [&](bool on, const std::string& name) {
        if (on)
            switches += (switches.empty() ? "" : ",") + name;
    };
    add(o.noUdpAnswer, "no-udp-answer");
    add(o.httpDown, "http-down");
    add(o.httpHang, "http-hang");
    add(o.answerCalls.has_value(), "answer-calls=" + std::to_string(o.answerCalls.value_or(0)));
    add(o.totalExcess != 0, "total-excess=" + std::to_string(o.totalExcess));
    add(o.nonAscii, "non-ascii");
    add(o.callLogStatus.has_value(), "calllog-status=" + std::to_string(o.callLogStatus.value_or(0)));
    add(o.keepSending != 0, "keep-sending=" + std::to_string(o.keepSending));
    add(o.loginDelay > 0, "login-delay=" + number(o.loginDelay));
    return line + " misbehaviour=" + (switches.empty() ? "-" : switches);
}

std::string callDetails(const CallRecord& call)
{
    const auto text = [](const std::optional<std::string>& t) { return t ? printable(*t) : std::string("-"); };
    std::string line =
        call.itemId ? std::to_string(call.itemId->timeId) + "/" + std::to_string(call.itemId->diffId) : "-/-";
    line += " dir=" + text(call.dirNumber) + " corr=" + text(call.corrNumber) + " initial=" + text(call.initialDest) +
            " begin=" + text(call.dateOfBegin) + " end=" + text(call.dateOfEnd);
    // Equal initialDest and corrNumber, both absent included, mark a normal call; anything else is
    // a transfer.
    return line + (call.initialDest == call.corrNumber ? " normal" : " transfer");
}

class Simulator {
public:
    // Members are built in declaration order, so out_ exists before pbx_ and probes_ take it, and
    // pbx_ before http_; reordering the fields below would hand them unbuilt objects.
    Simulator(const PbxOptions& options, in_addr address)
        : options_(options), pbx_(options, out_), maker_(options.firstDiffId, options.nonAscii),
          probes_(address, out_, std::chrono::milliseconds(options.keepSending)), http_(pbx_),
          httpUp_(!options.httpDown)
    {
    }

    int run()
    {
        std::string error;
        // The journal opens first so the start log's calls and the initial calls are appended to
        // it too.
        if (!options_.journalPath.empty() && !journal_.open(options_.journalPath, error))
            return fail(error);
        if (!options_.startLogPath.empty()) {
            auto calls = readStartLog(options_.startLogPath, error);
            if (!calls)
                return fail(error);
            for (auto& call : *calls) {
                // follow lets the call maker continue its IDs after the start log's calls.
                maker_.follow(call);
                record(std::move(call));
            }
            out_.line("calls", "added=" + std::to_string(calls->size()) +
                                   " from=start-log log=" + std::to_string(pbx_.log.size()));
        }
        if (options_.initialCalls > 0) {
            const auto now = std::chrono::system_clock::now();
            // Call i is dated initialCalls - i minutes ago, so with 3 calls they fall at now-2,
            // now-1 and now, oldest first.
            for (long i = 1; i <= options_.initialCalls; ++i)
                record(maker_.make(now - std::chrono::minutes(options_.initialCalls - i)));
            out_.line("calls", "added=" + std::to_string(options_.initialCalls) +
                                   " from=initial log=" + std::to_string(pbx_.log.size()));
        }

        sigset_t controls;
        sigemptyset(&controls);
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2})
            sigaddset(&controls, sig);
        // Blocked signals stay pending and are read from the signalfd in the loop instead of
        // running default handlers; SIGPIPE is ignored so a write to a closed client returns an
        // error instead of ending the process.
        sigprocmask(SIG_BLOCK, &controls, nullptr);
        std::signal(SIGPIPE, SIG_IGN);
        signalFd_ = ::signalfd(-1, &controls, SFD_NONBLOCK | SFD_CLOEXEC);
        if (signalFd_ < 0)
            return fail(std::string("signalfd: ") + std::strerror(errno));

        // The listener opens only when --http-down was not given; either open failing ends the run
        // with exit 1.
        if (!probes_.open(error) || (httpUp_ && !http_.open(error)))
            return fail(error);
        // Written only after the ports are open, so a test that waits for this line can connect at
        // once.
        out_.line("start", settingsLine(options_, httpUp_));

        // Call times are measured from here, after setup, so the first call comes one interval
        // after the start line.
        callsStart_ = Clock::now();
        while (!stopping_) {
            // Slot 0 is the signalfd, then the probe sockets, then the listener if open (at
            // firstTcp), then the held connections (from firstHeld); firstTcp equals firstHeld
            // when there is no listener.
            std::vector<pollfd> fds{{signalFd_, POLLIN, 0}};
            for (int fd : probes_.descriptors())
                fds.push_back({fd, POLLIN, 0});
            const std::size_t firstTcp = fds.size();
            if (http_.listenFd() >= 0)
                fds.push_back({http_.listenFd(), POLLIN, 0});
            const std::size_t firstHeld = fds.size();
            for (int fd : http_.heldFds())
                fds.push_back({fd, POLLIN, 0});

            // On EINTR every revents stays at its initial 0, so only the timed work below runs in
            // this pass.
            if (::poll(fds.data(), fds.size(), millisecondsToNextEvent()) < 0 && errno != EINTR)
                return fail(std::string("poll: ") + std::strerror(errno));
            // Signals are handled before any socket so a power or HTTP toggle takes effect before
            // the port or held connections are served.
            if (fds[0].revents & POLLIN)
                handleSignals();
            for (std::size_t i = 1; i < firstTcp; ++i)
                if (fds[i].revents & POLLIN)
                    probes_.serve(fds[i].fd, powerOn_ && !options_.noUdpAnswer,
                                  powerOn_ ? "no-udp-answer" : "power-off");
            // The port may have closed by a control above; a stale descriptor is not served.
            if (firstTcp < firstHeld && fds[firstTcp].fd == http_.listenFd() && (fds[firstTcp].revents & POLLIN))
                http_.acceptOne();
            // Any revents, hang-up or error included, lets serviceHeld read and decide; a
            // connection released meanwhile no longer matches and is ignored.
            for (std::size_t i = firstHeld; i < fds.size(); ++i)
                if (fds[i].revents != 0)
                    http_.serviceHeld(fds[i].fd);
            // Timed work runs on every wake, not only on timeouts, so nothing waits past its
            // deadline while sockets keep the loop busy.
            http_.expireHeld(Clock::now());
            probes_.repeatDue(Clock::now(), powerOn_ && !options_.noUdpAnswer);
            makeDueCalls();
        }
        http_.close("stop");
        return 0;
    }

private:
    int fail(const std::string& error)
    {
        // Written both to stderr and as an error event so a test that reads only the event output
        // sees why the run failed.
        std::fprintf(stderr, "pbxsim: %s\n", error.c_str());
        out_.line("error", printable(error));
        return kExitCannotStart;
    }

    void record(CallRecord call)
    {
        // A journal write failure is reported but the call still enters the log.
        if (!journal_.append(call))
            out_.line("journal", "error=" + printable(std::strerror(errno)));
        pbx_.log.add(std::move(call));
    }

    Clock::time_point callDue(long long index) const
    {
        // Due times are computed from the start, not chained from the previous call, so rounding
        // does not drift: at 2 calls per second call 3 is due 1.5 s after callsStart_.
        return callsStart_ + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(static_cast<double>(index) / options_.callsPerSecond));
    }

    void makeDueCalls()
    {
        if (options_.callsPerSecond <= 0)
            return;
        // Catches up every call that fell due while the simulator was blocked, for example during
        // a fetch or login delay.
        while (Clock::now() >= callDue(nextCall_)) {
            ++nextCall_;
            CallRecord call = maker_.make(std::chrono::system_clock::now());
            out_.line("call", callDetails(call));
            record(std::move(call));
        }
    }

    // Poll timeout to the earliest of the next call, the nearest held deadline and the next probe
    // repeat; -1 waits without limit when none exists.
    int millisecondsToNextEvent() const
    {
        std::optional<Clock::time_point> next;
        if (options_.callsPerSecond > 0)
            next = callDue(nextCall_);
        Clock::time_point held;
        if (http_.nextHeldDeadline(held) && (!next || held < *next))
            next = held;
        if (const auto repeat = probes_.nextRepeat(); repeat && (!next || *repeat < *next))
            next = *repeat;
        if (!next)
            return -1;
        // Rounded up so poll does not wake just before the deadline and spin: 1.2 ms left gives 2;
        // the clamp keeps past deadlines at 0 and long waits at one minute.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(wait, 0, 60000));
    }

    void handleSignals()
    {
        signalfd_siginfo info{};
        // The descriptor is non-blocking, so reading stops once every pending signal has been
        // taken.
        while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            const int sig = static_cast<int>(info.ssi_signo);
            const std::string name = signalName(sig);
            if (sig == SIGTERM || sig == SIGINT) {
                out_.line("stop", name);
                stopping_ = true;
            } else if (sig == SIGUSR1) {
                const auto expired = pbx_.sessions.expireAll(Clock::now());
                out_.line("control", name + " expire-sessions expired=" + std::to_string(expired));
            } else if (sig == SIGUSR2) {
                out_.line("control", name + " power");
                setPower(!powerOn_);
            } else if (sig == SIGHUP) {
                out_.line("control", name + " http");
                // The HTTP switch flips even while the power is off; applyHttp opens the port only
                // when both are on.
                httpUp_ = !httpUp_;
                applyHttp();
                out_.line("http", httpUp_ ? "up" : "down");
            }
        }
    }

    void setPower(bool on)
    {
        powerOn_ = on;
        if (!on)
            pbx_.sessions.clear(); // a PBX that restarts knows none of its earlier sessions
        applyHttp();
        out_.line("power", on ? "on" : "off");
    }

    void applyHttp()
    {
        if (powerOn_ && httpUp_) {
            std::string error;
            // Unlike at start, a failed reopen is only reported and the simulator goes on.
            if (!http_.open(error))
                out_.line("http", "error=" + printable(error));
        } else {
            // The reason appears on the release lines of held connections dropped by the close.
            http_.close(powerOn_ ? "http-down" : "power-off");
        }
    }

    const PbxOptions& options_;
    EventOutput out_;
    Pbx pbx_;
    CallJournal journal_;
    CallMaker maker_;
    ProbeResponder probes_;
    HttpFront http_;
    int signalFd_ = -1;
    bool powerOn_ = true;
    bool httpUp_;
    // Set by SIGTERM or SIGINT; the loop ends after finishing its current pass.
    bool stopping_ = false;
    Clock::time_point callsStart_;
    // Index of the next call to make; starting at 1 puts the first due time one interval after
    // callsStart_, not at once.
    long long nextCall_ = 1;
};

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    const auto options = parsePbxOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "pbxsim: %s (see --help)\n", error.c_str());
        return kExitUsage;
    }
    if (options->help) {
        std::fputs(pbxUsage().c_str(), stdout);
        return 0;
    }
    in_addr address{};
    const std::uint32_t host =
        ::inet_pton(AF_INET, options->address.c_str(), &address) == 1 ? ntohl(address.s_addr) : 0;
    // One unicast address: the PBX answers from it, and "any" would also catch the group's datagrams.
    if (host == 0 || IN_MULTICAST(host) || host == INADDR_BROADCAST) {
        std::fprintf(stderr, "pbxsim: --address needs one unicast IPv4 address, not \"%s\"\n",
                     options->address.c_str());
        return kExitUsage;
    }
    Simulator simulator(*options, address);
    return simulator.run();
}
