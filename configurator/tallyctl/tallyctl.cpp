/*
 * Dispatches tallyctl's command line. The first argument is --help, help, --version or a command
 * name. For a command, the remaining arguments go to ArgumentParser, whose result is a request for
 * help, a usage error or the Arguments for the command's body. Messages go to standard error
 * through usageError and tell, and every path returns kDone, kUsage or the body's own status.
 */
#include "configurator/tallyctl/tallyctl.h"

#include "configurator/connection_test.h"
#include "configurator/tallyctl/arguments.h"

#include <iostream>

namespace kelm::tallyctl {

namespace {

std::string programHelp()
{
    std::string text = "usage: tallyctl COMMAND [OPTIONS] [ARGUMENTS]\n"
                       "       tallyctl --help | --version | COMMAND --help\n\n"
                       "Sets up and runs KELM metering on a machine without a desktop: the settings of KELM.conf\n"
                       "in tallyctl's own directory, the search for PBXs, the connection test and the service.\n\n"
                       "commands:\n";
    for (const auto& command : commands()) {
        std::string name(command.name);
        // Each name is padded to at least 11 columns and always gets at least two spaces after it:
        // "show" becomes 11 wide, a 10-letter name 12 wide.
        name.resize(std::max<std::size_t>(name.size() + 2, 11), ' ');
        text += "  " + name + std::string(command.summary) + "\n";
    }
    text += "\nExit status: 0 when done, 1 when refused or failed (the reason on standard error), 2 for a\n"
            "usage error.\n";
    return text;
}

// helpFor is either empty or a command name with a trailing space, so the hint reads "tallyctl
// --help" or, for example, "tallyctl show --help".
void usageError(std::string_view text, std::string_view helpFor)
{
    std::cerr << "tallyctl: " << text << "\nTry 'tallyctl " << helpFor << "--help'.\n";
}

} // namespace

void tell(const Command& command, std::string_view text)
{
    std::cerr << "tallyctl " << command.name << ": " << text << "\n";
}

int runTallyctl(const std::vector<std::string>& arguments, const Context& context)
{
    if (arguments.empty()) {
        usageError("no command given", "");
        return kUsage;
    }
    const std::string& first = arguments.front();
    // "help" is accepted as a word as well as --help, but only as the first argument.
    if (first == "--help" || first == "help") {
        std::cout << programHelp();
        return kDone;
    }
    if (first == "--version") {
        std::cout << "tallyctl " << kProgramVersion << "\n";
        return kDone;
    }
    // The search goes in table order, and the first entry whose name equals the argument is used.
    for (const auto& command : commands()) {
        if (command.name != first)
            continue;
        const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
        // The command's own arguments, without its name, are checked against its entry in the
        // table.
        const auto parsed = ArgumentParser::parse(command, rest);
        if (std::holds_alternative<ArgumentParser::HelpWanted>(parsed)) {
            std::cout << commandHelp(command);
            return kDone;
        }
        if (const auto* error = std::get_if<ArgumentParser::UsageError>(&parsed)) {
            usageError(std::string(command.name) + ": " + error->message, std::string(command.name) + " ");
            return kUsage;
        }
        // The body runs only when parsing gave neither a help request nor an error.
        return command.run(command, context, std::get<Arguments>(parsed));
    }
    usageError("unknown command " + first, "");
    return kUsage;
}

} // namespace kelm::tallyctl
