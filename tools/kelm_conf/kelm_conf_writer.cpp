/*
 * Writes a fresh KELM.conf in two phases. First each KEY=VALUE is validated by round-tripping it
 * through its setting's read and write into one Settings. Then any existing file is deleted,
 * ConfigurationFile::load creates the template, and WriteConfiguration saves the collected values
 * over it. Whatever the file reports through its message box becomes the returned text, which is
 * empty on success.
 */
#include "tools/kelm_conf/kelm_conf_writer.h"

#include "platform/message_box.h"
#include "shared/configuration/configuration_file.h"
#include "shared/configuration/configuration_settings.h"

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

} // namespace

std::string writeKelmConf(const std::string& programDirectory, const std::vector<std::string>& settings)
{
    // ConfigurationFile is given the directory with a trailing '/' whether or not the caller
    // supplied one.
    const std::string directory = programDirectory.ends_with('/') ? programDirectory : programDirectory + "/";

    // Every setting is checked before the old file goes.
    Settings values;
    for (const std::string& assignment : settings) {
        const auto equals = assignment.find('=');
        // Without '=', substr(0, npos) is the whole text, which can still name a real key such as
        // "ZEB_TIMEOUT". That is why both checks are needed.
        const ConfigurationSetting* setting = configurationSetting(assignment.substr(0, equals));
        if (equals == std::string::npos || setting == nullptr)
            return "unknown setting: " + assignment;
        const std::string value = assignment.substr(equals + 1);
        setting->read(values, value);
        const std::string held = setting->write(values);
        // A value is rejected when it would not be stored as given. For example, ZEB_TIMEOUT=abc
        // reads as 0 and writes back "0", which differs from "abc".
        if (held != value)
            return assignment + ": would be saved as " + std::string(setting->key) + "=" + held;
    }

    CollectingMessageBox box;
    ConfigurationFile file(directory, box);
    const std::string path = file.path();
    // The old file is removed first so that load finds nothing and builds the template. A file
    // that is already absent is not an error.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return path + ": " + std::strerror(errno);
    Settings loaded;
    // Any other result means the file was not freshly created from the template.
    if (file.load(loaded) != ConfigurationFile::LoadResult::Template)
        return path + ": cannot be created";
    if (file.WriteConfiguration(values) != ConfigurationFile::SaveResult::Saved)
        return path + ": cannot be written";
    // A key missing from the template surfaces here as the returned error text.
    return box.shown;
}

} // namespace kelm::tools
