#pragma once

// Tickets for whoever bills: every ticket of the collector files, or each new one as the service
// writes it, as CSV or JSON lines; or the calls and minutes per extension and day or month. The
// files are only read, never changed, while the service goes on writing them.

#include "configurator/tickets/ticket_filter.h"
#include "configurator/tickets/ticket_output.h"
#include "configurator/tickets/ticket_summary.h"
#include "shared/configuration/settings.h"

#include <chrono>
#include <cstdint>
#include <iostream>
#include <stop_token>
#include <string>

namespace kelm::tickets {

struct ExportOptions {
    std::string directory;                // the collector file's directory, ending in '/'
    std::string base = "TicketCollector"; // the collector file's name without ".xml"
    TicketFilter filter;
    TicketFormat ticketFormat = TicketFormat::Csv;
    SummaryFormat summaryFormat = SummaryFormat::Table;
    SummaryPeriod period = SummaryPeriod::Day;
    std::ostream* out = &std::cout;
    std::ostream* err = &std::cerr; // one line per message
    // Follow: the longest wait between two looks at the files, also when inotify says nothing.
    std::chrono::milliseconds pollInterval{1000};
};

// The collector files of the service of programDirectory (ending in '/') that runs with these
// settings: the directory the service chooses at its start, by the same rule, and the base name.
ExportOptions exportOptionsFor(const MeteringSettings& metering, const std::string& programDirectory);

struct ExportResult {
    // Every file was read whole and the output written; otherwise err said what was missing.
    bool complete = true;
    std::uint64_t tickets = 0; // tickets read, all of them
    std::uint64_t written = 0; // tickets the filter took in
};

// Every ticket written so far, oldest first (backups and kept-aside files by the time stamp and
// number in their names, then the collector file), as they stood at one instant.
ExportResult exportTickets(const ExportOptions& options);

// The same, then each ticket as the service writes it, across roll-overs and restarts, until a
// stop is requested; the output is flushed after each batch.
ExportResult followTickets(const ExportOptions& options, std::stop_token stop);

// Calls and minutes of the tickets exportTickets would write.
ExportResult summarizeTickets(const ExportOptions& options);

} // namespace kelm::tickets
