/*
 * Opens KELM.conf for one command. The constructor builds the log, the console error box and the
 * record in declaration order, because the record is handed the other two, and then loads the file
 * at once. A caller checks loaded() before using the settings, and save() turns the outcome of
 * saving into an exit status.
 */
#include "configurator/tallyctl/settings_file.h"

#include "configurator/saved_configuration.h"

namespace kelm::tallyctl {

SettingsFile::SettingsFile(const Context& context)
    : log(context.programDirectory), record(context.programDirectory, log, errors),
      loadResult(record.loadConfiguration())
{
}

bool SettingsFile::loaded(const Command& command) const
{
    // Only Unreadable refuses. Any other load result counts as loaded, including one where keys
    // were missing and took their defaults.
    if (loadResult != ConfigurationFile::LoadResult::Unreadable)
        return true;
    tell(command, unreadableConfiguration(record.configuration.path()) + " Nothing was done.");
    return false;
}

int SettingsFile::save(const Command& command)
{
    const auto outcome = saveSettings(record);
    if (outcome.failure) {
        tell(command, *outcome.failure);
        return kFailed;
    }
    // Missing values still save the file and return kDone; they only add the kEnterValues notice.
    if (outcome.valuesMissing)
        tell(command, kEnterValues);
    return kDone;
}

} // namespace kelm::tallyctl
