// tallyctl set KEY=VALUE...: every value by the rules of the configuration core, saved together
// or not at all.
#include "configurator/setting_input.h"
#include "configurator/tallyctl/commands.h"
#include "configurator/tallyctl/settings_file.h"
#include "shared/configuration/configuration_settings.h"

#include <iostream>

namespace kelm::tallyctl {

int runSet(const Command& command, const Context& context, const Arguments& arguments)
{
    // The first pass checks only shape and key, before anything is loaded, so a bad key is a usage
    // error (status 2) and the file is not read.
    for (const auto& assignment : arguments.operands()) {
        const auto equals = assignment.find('=');
        if (equals == std::string::npos || configurationSetting(assignment.substr(0, equals)) == nullptr) {
            // With no '=', substr(0, npos) is the whole assignment, which is what the message
            // names.
            std::cerr << "tallyctl: set: " << (equals == std::string::npos ? "not KEY=VALUE: " : "unknown key: ")
                      << assignment.substr(0, equals) << "\nTry 'tallyctl set --help'.\n";
            return kUsage;
        }
    }
    SettingsFile file(context);
    if (!file.loaded(command))
        return kFailed;
    bool refused = false;
    // The second pass goes on after a refusal, so every refusal is reported in one run.
    for (const auto& assignment : arguments.operands()) {
        const auto equals = assignment.find('=');
        const auto change =
            changeSetting(file.record.settings, std::string_view(assignment).substr(0, equals),
                          std::string_view(assignment).substr(equals + 1));
        if (change.refusal) {
            tell(command, *change.refusal);
            refused = true;
        } else if (change.note) {
            tell(command, *change.note);
        }
    }
    // One refusal means no save, and the changes already made to the loaded record are dropped
    // with it.
    if (refused) {
        tell(command, "Nothing was saved.");
        return kFailed;
    }
    return file.save(command);
}

} // namespace kelm::tallyctl
