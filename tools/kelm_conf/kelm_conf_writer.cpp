#include "tools/kelm_conf/kelm_conf_writer.h"

#include "configurator/dialog_configuration_load.h"
#include "platform/message_box.h"
#include "shared/configuration/configuration_settings.h"
#include "shared/kelm_debug_log.h"
#include "shared/kelm_service.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kelm::tools {

namespace {

// The writer reports a key missing from the text in a box; the template holds every key.
class CollectingMessageBox final : public platform::MessageBox {
public:
    void showError(std::string_view caption, std::string_view text) override
    {
        shown.append(caption).append(": ").append(text).append("\n");
    }
    std::string shown;
};

const ConfigurationSetting* settingOf(std::string_view key)
{
    const auto& all = configurationSettings();
    const auto found = std::find_if(all.begin(), all.end(), [&](const auto& s) { return s.key == key; });
    return found == all.end() ? nullptr : &*found;
}

} // namespace

std::string writeKelmConf(const std::string& programDirectory, const std::vector<std::string>& settings)
{
    const std::string directory = programDirectory.ends_with('/') ? programDirectory : programDirectory + "/";
    CollectingMessageBox box;
    CKelmDebugLog log(directory);
    CKelmService record(directory, log, box);

    // Every setting is checked before the old file goes.
    const auto apply = [&]() -> std::string {
        for (const std::string& assignment : settings) {
            const auto equals = assignment.find('=');
            const ConfigurationSetting* setting = settingOf(assignment.substr(0, equals));
            if (equals == std::string::npos || setting == nullptr)
                return "unknown setting: " + assignment;
            const std::string value = assignment.substr(equals + 1);
            setting->load(record, value);
            const std::string held = setting->save(record);
            if (held != value)
                return assignment + ": would be saved as " + std::string(setting->key) + "=" + held;
        }
        return {};
    };
    record.SetDefaults();
    if (std::string error = apply(); !error.empty())
        return error;

    const std::string path = record.configurationPath();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return path + ": " + std::strerror(errno);
    if (loadDialogConfiguration(record) != DialogLoadResult::Template)
        return path + ": cannot be created";
    apply();
    if (!record.OpenConfigurationFile() || !record.WriteConfiguration())
        return path + ": cannot be written";
    return box.shown;
}

} // namespace kelm::tools
