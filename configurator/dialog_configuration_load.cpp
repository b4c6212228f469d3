/*
 * Loads the dialog's record from KELM.conf and picks one of three outcomes. An empty file gives
 * the defaults and the template text, a file that cannot be read gives the defaults and no text,
 * and any other file gives its parsed settings.
 */
#include "configurator/dialog_configuration_load.h"

#include "shared/configuration/config_template.h"

namespace kelm {

DialogLoadResult loadDialogConfiguration(CKelmService& record)
{
    const bool opened = record.OpenConfigurationFile();
    const auto size = opened ? record.configFile->size() : std::nullopt;
    const bool empty = size && *size == 0;
    const bool read = size && !empty && record.ReadConfigurationFile();
    record.CloseConfigurationFile();

    if (empty) {
        record.SetDefaults();
        record.configText.assign(configurationTemplate());
        return DialogLoadResult::Template;
    }
    // With no text kept, WriteConfiguration refuses to write later, so a file that could not be
    // read is never replaced by defaults.
    if (!read) {
        record.SetDefaults();
        record.configText.assign("");
        return DialogLoadResult::Unreadable;
    }
    record.ReadConfiguration();
    return DialogLoadResult::Loaded;
}

} // namespace kelm
