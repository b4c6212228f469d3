// ticket_export_driver PROGRAM_DIRECTORY tickets [--json] [--from D] [--to D] [--extension E] [--follow]
// ticket_export_driver PROGRAM_DIRECTORY summary [--by day|month] [--csv|--json] [--from D] [--to D] [--extension E]
//
// Runs the tickets library on the collector files of the service of PROGRAM_DIRECTORY, where the
// settings of its KELM.conf place them, as the tickets and summary commands of the command-line
// program will, for the tests that check it against files the service wrote. Exit status 0 when
// every file was read, 1 when not, 2 for a usage error. A follow ends at SIGINT or SIGTERM.

#include "configurator/tickets/ticket_export.h"
#include "platform/message_box.h"
#include "shared/configuration/configuration_file.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kelm::tickets;

int usage(const std::string& what)
{
    std::cerr << "ticket_export_driver: " << what << "\n";
    return 2;
}

// Stops the follow at SIGINT or SIGTERM, and returns once the follow has ended.
ExportResult followUntilSignalled(const ExportOptions& options)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::stop_source stop;
    ExportResult result;
    std::atomic<bool> done = false;
    std::thread follow([&] {
        result = followTickets(options, stop.get_token());
        done = true;
    });
    const timespec tick{0, 100 * 1000 * 1000};
    while (!done) {
        if (sigtimedwait(&signals, nullptr, &tick) > 0)
            stop.request_stop();
    }
    follow.join();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2 || (args[1] != "tickets" && args[1] != "summary"))
        return usage("usage: ticket_export_driver DIRECTORY tickets|summary [OPTION...]");
    const bool summary = args[1] == "summary";
    const std::string programDirectory = args[0].ends_with('/') ? args[0] : args[0] + "/";
    kelm::platform::ConsoleMessageBox messageBox;
    kelm::ConfigurationFile configuration(programDirectory, messageBox);
    kelm::Settings settings;
    if (configuration.load(settings) == kelm::ConfigurationFile::LoadResult::Unreadable) {
        std::cerr << "ticket_export_driver: cannot read " << configuration.path() << "\n";
        return 1;
    }
    ExportOptions options = exportOptionsFor(settings.metering, programDirectory);
    bool follow = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--json") {
            options.ticketFormat = TicketFormat::Json;
            options.summaryFormat = SummaryFormat::Json;
        } else if (arg == "--csv" && summary) {
            options.summaryFormat = SummaryFormat::Csv;
        } else if (arg == "--follow" && !summary) {
            follow = true;
        } else if ((arg == "--from" || arg == "--to") && hasValue) {
            const auto bound = readDateBound(args[++i]);
            if (!bound)
                return usage(arg + ": not a date of the form YYYY-MM[-DD[ HH:MM[:SS]]]: " + args[i]);
            (arg == "--from" ? options.filter.from : options.filter.to) = bound;
        } else if (arg == "--extension" && hasValue) {
            options.filter.extension = args[++i];
        } else if (arg == "--by" && hasValue && summary && (args[i + 1] == "day" || args[i + 1] == "month")) {
            options.period = args[++i] == "day" ? SummaryPeriod::Day : SummaryPeriod::Month;
        } else {
            return usage("unknown option " + arg);
        }
    }
    ExportResult result;
    if (summary)
        result = summarizeTickets(options);
    else if (follow)
        result = followUntilSignalled(options);
    else
        result = exportTickets(options);
    return result.complete ? 0 : 1;
}
