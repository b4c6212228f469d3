// The table of tallyctl's commands: name, synopsis, help and body.
#include "configurator/tallyctl/commands.h"
#include "configurator/tallyctl/ticket_options.h"

#include <cstdint>

namespace kelm::tallyctl {

namespace {

const Option kJson{"--json", "print JSON for scripts and monitoring"};

} // namespace

const std::vector<Command>& commands()
{
    static const std::vector<Command> table = {
        {"show", "", 0, 0, "every setting of KELM.conf, the version report and the service's state",
         "Prints every setting of KELM.conf by its key (KEY=VALUE; the passwords only as set or not set),\n"
         "the version report and the service's state: running, not running, or unknown with the reason,\n"
         "and the status text the service last reported to systemd.",
         {kJson}, runShow},
        {"set", "KEY=VALUE...", 1, SIZE_MAX, "sets settings of KELM.conf, all together or none",
         "Sets each KEY to its VALUE in KELM.conf, by the rules of the file and of the dialog: numbers\n"
         "from their first characters, the host name's first 15 characters, the timer's first 9, Latin-1\n"
         "characters only, nothing that KELM.conf would give back otherwise. A value that is cut or read\n"
         "otherwise is said so on standard error; when one is refused, nothing is saved. The passwords\n"
         "are set with tallyctl password, never on the command line.",
         {}, runSet},
        {"password", "", 0, 0, "sets the PBX administrator password",
         "Reads the PBX administrator password without echo from the terminal (twice), or as one line\n"
         "from standard input when it is not a terminal, and saves it, encoded, into KELM.conf. Its\n"
         "first 15 characters are saved; it is never printed.",
         {{"--proxy", "set the HTTP proxy's password (PROXY_USER_PASSWORD) instead"}}, runPassword},
        {"default", "", 0, 0, "puts every setting back to its default",
         "Puts every setting of KELM.conf back to its default and saves it, as the dialog's Default then\n"
         "Save. Asks first on a terminal.",
         {{"--yes", "do not ask (for scripts)"}}, runDefault},
        {"search", "", 0, 0, "searches the LAN for PBXs",
         "Searches the LAN for PBXs as the dialog's Autodetect does (about three seconds) and prints\n"
         "each that answered, its name and its address, in the order of the dialog's list.",
         {{"--use", "save the first PBX found (the Nth) as the host name", true}, kJson}, runSearch},
        {"test", "", 0, 0, "tests the connection to the PBX with the saved settings",
         "Tests the settings saved in KELM.conf against the PBX as the dialog's TestConnection does:\n"
         "the probe, the login, the PBX's release. Prints the version report and saves the versions\n"
         "found into KELM.conf. Exit status 1 when the PBX did not answer or refused the login.",
         {kJson}, runTest},
        {"register", "", 0, 0, "registers the service with systemd, enabled",
         "Registers the metering service with systemd from tallyctl's directory, enabled (it starts at\n"
         "boot) but not started, as the dialog does when it opens. A registered service is never\n"
         "changed.",
         {}, runRegister},
        {"start", "", 0, 0, "starts the service",
         "Starts the service once KELM.conf holds a host name and a password; does not wait for it.", {},
         runStart},
        {"stop", "", 0, 0, "stops the service",
         "Stops the service if it runs; in any other state (still starting, for instance) it does\n"
         "nothing. Does not wait for it.",
         {}, runStop},
        {"status", "", 0, 0, "the service's state",
         "Prints the service's state (running, not running, or unknown with the reason) and the status\n"
         "text it last reported to systemd. Exit status 1 when the state could not be read.",
         {kJson}, runStatus},
        {"tickets", "", 0, 0, "every ticket written, as CSV or JSON lines; --follow for each new one",
         "Lists every ticket of the collector file and its backups, oldest first (the backups by the\n"
         "time stamp and number in their names, then the collector file), as CSV (RFC 4180, UTF-8, a\n"
         "header line; the columns DirNumber, initialDest, CorrNumber, DateOfBegin, DateOfEnd,\n"
         "subscriber, duration in seconds, file) or as one JSON object per line. The texts stand as the\n"
         "PBX gave them, dates included, converted from the file's encoding; a byte that cannot be\n"
         "converted is shown as \\xNN and said on standard error. The duration is empty (null) where a\n"
         "date cannot be read. The files are only read; an export or a follow that runs while the\n"
         "service saves, rolls over or restarts lists each ticket once. The files are those KELM.conf\n"
         "names, or with --collector (for an account that may read them but not KELM.conf) the file\n"
         "given and the backups beside it. Exit status 1 when a file could not be read whole (what was\n"
         "read of it and the other files are listed).",
         {{"--json", "one JSON object per line instead of CSV"},
          fromOption(),
          toOption(),
          extensionOption(),
          {"--follow", "then each new ticket as the service writes it, until interrupted"},
          collectorOption()},
         runTickets},
        {"summary", "", 0, 0, "calls and minutes per extension and day or month",
         "Counts the calls and the minutes per extension and per day (or month) of the tickets that\n"
         "tallyctl tickets lists with the same filters: a table, CSV or JSON. The minutes are the\n"
         "seconds of the calls whose dates can be read, over sixty, to a tenth; the calls without a\n"
         "duration are counted apart. A call whose beginning cannot be read is counted under an\n"
         "unknown day, after the others. Exit status 1 when a file could not be read whole.",
         {{"--by", "day (the default) or month", false, "day|month"},
          {"--csv", "CSV (RFC 4180) instead of a table"},
          kJson,
          fromOption(),
          toOption(),
          extensionOption(),
          collectorOption()},
         runSummary},
    };
    return table;
}

} // namespace kelm::tallyctl
