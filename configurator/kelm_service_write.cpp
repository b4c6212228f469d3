// The configuration writer exists in tallyconf only: the service never writes KELM.conf.
#include "shared/configuration/configuration_settings.h"
#include "shared/kelm_service.h"

#include <vector>

namespace kelm {

bool CKelmService::WriteConfiguration()
{
    // No text means the file could not be read at start: writing would replace the settings on
    // disk by nothing.
    if (configText.str().empty()) {
        CloseConfigurationFile();
        return false;
    }
    std::vector<std::string_view> missing;
    for (const auto& setting : configurationSettings())
        if (!SetKeyValue(setting.key, setting.save(*this)))
            missing.push_back(setting.key);
    // The file then holds exactly the new text, nothing of a longer old one behind it.
    const bool written = configFile && configFile->replaceContent(configText.str());
    // A message box waits for the administrator; the file is released before, so that a service
    // starting meanwhile is not kept from its configuration.
    CloseConfigurationFile();
    for (const auto key : missing) {
        std::string message = "ERROR, Please check ";
        message.append(key).append(" in configuration files.");
        messageBox().showError("Error", message);
    }
    return written;
}

} // namespace kelm
