// tallyctl tickets: every ticket of the collector files as CSV or JSON lines, then, with --follow,
// each new one as the service writes it, until interrupted.
#include "configurator/tallyctl/commands.h"
#include "configurator/tallyctl/ticket_options.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <iostream>
#include <thread>

namespace kelm::tallyctl {

namespace {

// The follow until SIGINT or SIGTERM (blocked and waited for here, so that the output written so
// far is flushed and the status is the follow's own); returns once it has ended.
tickets::ExportResult followUntilSignalled(const tickets::ExportOptions& options)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &signals, &before);
    std::stop_source stop;
    tickets::ExportResult result;
    std::atomic<bool> done = false;
    std::thread follow([&] {
        result = tickets::followTickets(options, stop.get_token());
        done = true;
    });
    const timespec tick{0, 100 * 1000 * 1000};
    while (!done) {
        if (sigtimedwait(&signals, nullptr, &tick) > 0)
            stop.request_stop();
    }
    follow.join();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return result;
}

} // namespace

int runTickets(const Command& command, const Context& context, const Arguments& arguments)
{
    auto read = ticketOptions(command, context, arguments);
    if (!read.options)
        return read.status;
    tickets::ExportOptions& options = *read.options;
    if (arguments.has("--json"))
        options.ticketFormat = tickets::TicketFormat::Json;
    return exportStatus(arguments.has("--follow") ? followUntilSignalled(options) : tickets::exportTickets(options));
}

} // namespace kelm::tallyctl
