// tallyctl default: every setting back to its default and saved, as the dialog's Default then
// Save.
#include "configurator/tallyctl/commands.h"
#include "configurator/tallyctl/settings_file.h"
#include "configurator/tallyctl/terminal.h"

namespace kelm::tallyctl {

int runDefault(const Command& command, const Context& context, const Arguments& arguments)
{
    // --yes skips the question; without it, input that is not a terminal is refused rather than
    // read.
    if (!arguments.has("--yes")) {
        if (!inputIsTerminal()) {
            tell(command, "standard input is not a terminal to ask on: give --yes to put every setting back to "
                          "its default. Nothing was changed.");
            return kFailed;
        }
        const auto answer = readLine("Every setting of KELM.conf goes back to its default, the PBX's host name "
                                     "and password too. Go on? [y/N] ",
                                     false);
        // Only "y", "Y" or "yes" goes ahead; ended input or any other answer fails with nothing
        // changed.
        if (!answer || (*answer != "y" && *answer != "Y" && *answer != "yes")) {
            tell(command, "Nothing was changed.");
            return kFailed;
        }
    }
    SettingsFile file(context);
    // Loaded first, so a file that does not load is never overwritten with defaults; the save's
    // status becomes the exit status.
    if (!file.loaded(command))
        return kFailed;
    file.record.SetDefaults();
    return file.save(command);
}

} // namespace kelm::tallyctl
