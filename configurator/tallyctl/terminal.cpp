/*
 * Reads one line of standard input and, for a secret typed at a terminal, keeps it from being
 * echoed. QuietTerminal saves the terminal's settings into file-scope state, installs
 * restoreTerminal for the signals that end or stop the program, and undoes both when destroyed.
 * restoreTerminal uses only that saved state to give echo back before the signal takes its default
 * effect. readRawLine reads one byte at a time, so nothing past the line end is taken from the
 * input.
 */
#include "configurator/tallyctl/terminal.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace kelm::tallyctl {

namespace {

// What a signal handler needs to give the terminal its echo back: async-signal-safe state only.
termios savedTerminal{};
// 1 only while a QuietTerminal has echo off; the handler restores the terminal only then.
volatile sig_atomic_t echoOff = 0;

// previous_ keeps one saved action per entry, in this order.
constexpr std::array kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

void echoOffNow()
{
    termios quiet = savedTerminal;
    // ECHONL still echoes the newline the person types, so the next output starts on its own line.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
}

void restoreTerminal(int signal)
{
    // errno is saved and put back because tcsetattr, sigaction and raise may change it under the
    // interrupted code.
    const int saved = errno;
    if (echoOff)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    // The default action ends (or stops) the program as the signal meant; a stopped one that goes
    // on reads without echo again.
    struct sigaction fallback {};
    // With the default action back and the signal unblocked (a handler runs with its own signal
    // blocked), raise acts as if no handler had been installed.
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    sigset_t just{};
    ::sigemptyset(&just);
    ::sigaddset(&just, signal);
    ::sigprocmask(SIG_UNBLOCK, &just, nullptr);
    ::raise(signal);
    // For SIGTSTP, raise returns once the program is continued. The handler is installed again and
    // echo turned off again, so reading resumes quietly.
    if (signal == SIGTSTP) {
        struct sigaction again {};
        again.sa_handler = restoreTerminal;
        ::sigemptyset(&again.sa_mask);
        ::sigaction(SIGTSTP, &again, nullptr);
        if (echoOff)
            echoOffNow();
    }
    errno = saved;
}

// The terminal without echo for as long as it lives.
class QuietTerminal {
public:
    QuietTerminal()
    {
        // If the settings cannot be read, for instance because standard input is not a terminal,
        // nothing changes and the destructor does nothing, since active_ stays false.
        if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
            return;
        struct sigaction restore {};
        restore.sa_handler = restoreTerminal;
        ::sigemptyset(&restore.sa_mask);
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
            ::sigaction(kEndingSignals[i], &restore, &previous_[i]);
        // The flag is set before echo goes off, so a signal arriving in between still restores the
        // terminal.
        echoOff = 1;
        echoOffNow();
        active_ = true;
    }
    // The terminal is restored before the old handlers return. A signal arriving between the two
    // steps only restores it once more.
    ~QuietTerminal()
    {
        if (!active_)
            return;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        echoOff = 0;
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
            ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

private:
    bool active_ = false;
    std::array<struct sigaction, kEndingSignals.size()> previous_{};
};

void writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        // An interrupted write is retried; any other error, or a write of nothing, gives up
        // silently.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::optional<std::string> readRawLine()
{
    std::string line;
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        any = true;
        if (c == '\n')
            break;
        // Bytes past kMaxLine are still read up to the newline but dropped: a 2000-byte line keeps
        // its first 1024.
        if (line.size() < kMaxLine)
            line.push_back(c);
    }
    // any tells an empty line ("\n" gives "") from end of input with nothing read (nullopt).
    if (!any)
        return std::nullopt;
    // Only one trailing CR is removed, the one of a CR LF line end.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

bool inputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<std::string> readLine(std::string_view prompt, bool secret)
{
    const bool terminal = inputIsTerminal();
    if (terminal)
        writeAll(STDERR_FILENO, prompt);
    // Input that is not a terminal gets no prompt and is never put into quiet mode.
    if (!terminal || !secret)
        return readRawLine();
    // quiet lives until the line is read and returned, so echo is back before the caller sees the
    // result.
    const QuietTerminal quiet;
    return readRawLine();
}

} // namespace kelm::tallyctl
