/*
 * Turns the writing and loading of KELM.conf into what the front ends show. It decides whether the
 * settings count as saved, builds the SaveOutcome of a write with its failure sentence, and
 * explains in one sentence why a configuration could not be loaded.
 */
#include "configurator/saved_configuration.h"

#include <filesystem>

namespace kelm {

bool savedConfiguration(const Settings& settings, bool unsavedChanges)
{
    return !settings.zeb.hostName.empty() && !settings.zeb.adminPassword.empty() && !unsavedChanges;
}

SaveOutcome saveSettings(CKelmService& record)
{
    SaveOutcome outcome;
    switch (record.WriteConfiguration()) {
    case ConfigurationFile::SaveResult::Saved:
        outcome.saved = true;
        // A write with an empty host name or password still counts as saved; valuesMissing lets
        // the caller add kEnterValues.
        outcome.valuesMissing = record.settings.zeb.hostName.empty() || record.settings.zeb.adminPassword.empty();
        break;
    case ConfigurationFile::SaveResult::NotOpened:
        outcome.failure = "Nothing was saved: " + record.configuration.path() +
                          " could not be opened for writing. If the metering service is just starting, try again.";
        break;
    case ConfigurationFile::SaveResult::NotWritten:
        outcome.failure = "Nothing was saved: " + record.configuration.path() +
                          " could not be written (a full disk or a read-only directory?). The file keeps its "
                          "former settings.";
        break;
    }
    return outcome;
}

std::string unreadableConfiguration(const std::string& path)
{
    std::error_code error;
    // A link counts as existing even when its target is gone; when the status cannot be read, the
    // path is treated as absent and gets the second sentence.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return path + " exists but could not be read: another program may hold it, or it is not readable.";
    return path + " can neither be opened nor created.";
}

} // namespace kelm
