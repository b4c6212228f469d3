// tallyctl summary: the calls and minutes per extension and day or month, as a table, CSV or JSON.
#include "configurator/tallyctl/commands.h"
#include "configurator/tallyctl/ticket_options.h"

namespace kelm::tallyctl {

int runSummary(const Command& command, const Context& context, const Arguments& arguments)
{
    // The flags are checked before ticketOptions runs, so a conflict is refused with kUsage
    // without reading any file.
    if (arguments.has("--csv") && arguments.has("--json"))
        return refuseValue(command, "--csv and --json exclude each other");
    const auto by = arguments.value("--by");
    if (by && *by != "day" && *by != "month")
        return refuseValue(command, "--by takes day or month, not " + *by);
    auto read = ticketOptions(command, context, arguments);
    if (!read.options)
        return read.status;
    tickets::ExportOptions& options = *read.options;
    // Without --by, the empty optional compares unequal to "month", so the period defaults to Day.
    options.period = by == "month" ? tickets::SummaryPeriod::Month : tickets::SummaryPeriod::Day;
    // With neither flag, summaryFormat stays as ticketOptions set it.
    if (arguments.has("--csv"))
        options.summaryFormat = tickets::SummaryFormat::Csv;
    else if (arguments.has("--json"))
        options.summaryFormat = tickets::SummaryFormat::Json;
    return exportStatus(tickets::summarizeTickets(options));
}

} // namespace kelm::tallyctl
