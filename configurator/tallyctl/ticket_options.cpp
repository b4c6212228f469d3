/*
 * Turns the command line of the tickets and summary commands into ExportOptions: the --from and
 * --to dates, the extension, and where the collector files are, taken from --collector or else
 * from KELM.conf. On a refused value, status is kUsage; on an unreadable KELM.conf, it is kFailed.
 * In both cases options is left empty, so callers test options first and return status when it is
 * missing.
 */
#include "configurator/tallyctl/ticket_options.h"

#include "configurator/tallyctl/settings_file.h"

#include <iostream>

namespace kelm::tallyctl {

// Each option is a function-local static with a stable address; ticketOptions compares addresses
// to tell --from from --to.
const Option& fromOption()
{
    static const Option option{"--from", "only the calls that began at DATE or later (YYYY-MM[-DD[ HH:MM[:SS]]])",
                               false, "DATE"};
    return option;
}

const Option& toOption()
{
    static const Option option{"--to", "only the calls that began at DATE or earlier, DATE's whole day or month", false,
                               "DATE"};
    return option;
}

const Option& extensionOption()
{
    static const Option option{"--extension", "only the calls of extension EXT (DirNumber)", false, "EXT"};
    return option;
}

const Option& collectorOption()
{
    static const Option option{"--collector", "the collector file FILE and its backups, not KELM.conf's", false,
                               "FILE"};
    return option;
}

// Same form as usageError in tallyctl.cpp, always returning kUsage so callers can return it
// directly.
int refuseValue(const Command& command, std::string_view text)
{
    std::cerr << "tallyctl: " << command.name << ": " << text << "\nTry 'tallyctl " << command.name << " --help'.\n";
    return kUsage;
}

TicketOptions ticketOptions(const Command& command, const Context& context, const Arguments& arguments)
{
    TicketOptions result;
    tickets::TicketFilter filter;
    // --from is read before --to, and the first one that does not parse stops with kUsage.
    for (const Option* bound : {&fromOption(), &toOption()}) {
        const auto given = arguments.value(bound->name);
        if (!given)
            continue;
        const auto read = tickets::readDateBound(*given);
        if (!read) {
            result.status = refuseValue(command, std::string(bound->name) +
                                                     ": not a date of the form YYYY-MM[-DD[ HH:MM[:SS]]]: " + *given);
            return result;
        }
        (bound == &fromOption() ? filter.from : filter.to) = read;
    }
    // The extension is passed on unchecked; without the option, the filter has none.
    filter.extension = arguments.value(extensionOption().name);

    if (const auto collector = arguments.value(collectorOption().name)) {
        // The backups are named after the collector file, in its directory.
        const auto slash = collector->rfind('/');
        // For example, "/var/kelm/calls.xml" gives the name "calls.xml", the directory
        // "/var/kelm/" and the base "calls". A bare "calls.xml" uses the directory "./".
        const std::string name = slash == std::string::npos ? *collector : collector->substr(slash + 1);
        // A bare ".xml" is refused, since its base would be empty.
        if (!name.ends_with(".xml") || name.size() == 4) {
            result.status =
                refuseValue(command, "--collector: not the name of a collector file (NAME.xml): " + *collector);
            return result;
        }
        result.options.emplace();
        result.options->directory = slash == std::string::npos ? "./" : collector->substr(0, slash + 1);
        result.options->base = name.substr(0, name.size() - 4);
        result.options->filter = std::move(filter);
        return result;
    }
    // KELM.conf is opened only when --collector is absent.
    SettingsFile file(context);
    if (!file.loaded(command)) {
        result.status = kFailed;
        return result;
    }
    // The filter read above replaces whatever filter exportOptionsFor set.
    result.options = tickets::exportOptionsFor(file.record.settings.metering, context.programDirectory);
    result.options->filter = std::move(filter);
    return result;
}

int exportStatus(const tickets::ExportResult& result)
{
    // Any export that was not complete gives kFailed; the reason has already been written by the
    // export.
    return result.complete ? kDone : kFailed;
}

} // namespace kelm::tallyctl
