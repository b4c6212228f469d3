// The table of tallyctl's commands: name, synopsis, help and body.
#include "configurator/tallyctl/commands.h"

#include <cstdint>

namespace kelm::tallyctl {

namespace {

// Shared by the four commands that offer JSON output: show, search, test and status.
const Option kJson{"--json", "print JSON for scripts and monitoring"};

} // namespace

// A function-local static, built on the first call and returned by reference for the program's
// lifetime. runTallyctl searches it by name in this order, and programHelp lists it in the same
// order.
const std::vector<Command>& commands()
{
    // Each entry gives the name, the synopsis of its plain arguments, two counts, the one-line
    // summary, the help text, the options and the body. For set, 1 and SIZE_MAX go with its
    // KEY=VALUE... synopsis. Every other command has an empty synopsis and 0 and 0. An option's
    // initializer may carry a third value, as --use does with true.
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
    };
    // The reference stays valid; callers may keep pointers into the table.
    return table;
}

} // namespace kelm::tallyctl
