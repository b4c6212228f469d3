#pragma once

// What the tickets and summary commands share: the collector files of the service of tallyctl's
// directory, where its KELM.conf places them, and the filters of the command line.

#include "configurator/tallyctl/command.h"
#include "configurator/tickets/ticket_export.h"

#include <optional>

namespace kelm::tallyctl {

// The filter options, in the order both commands list them.
const Option& fromOption();
const Option& toOption();
const Option& extensionOption();
const Option& collectorOption();

struct TicketOptions {
    std::optional<tickets::ExportOptions> options;
    int status = kDone; // when there are none: kUsage for a refused value, kFailed for KELM.conf
};

// Reads the filters and where the files are: the collector file --collector names, else where
// KELM.conf places it (a billing account may read the collector directory but not KELM.conf,
// which is root's alone). What is wrong is said on standard error.
TicketOptions ticketOptions(const Command& command, const Context& context, const Arguments& arguments);

// "tallyctl COMMAND: text" and the pointer to its --help, for a value the command refuses.
int refuseValue(const Command& command, std::string_view text);

// The exit status of an export: 1 when some file could not be read whole (said on standard error).
int exportStatus(const tickets::ExportResult& result);

} // namespace kelm::tallyctl
