#include "shared/configuration/configuration_file.h"

#include "platform/exclusive_file.h"
#include "shared/configuration/config_template.h"
#include "shared/configuration/configuration_settings.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace kelm {

namespace {

// KELM.conf holds the administrator password: a program that creates it keeps it to its owner.
constexpr mode_t kConfigurationFileMode = 0600;

std::optional<platform::ExclusiveFile> openExclusively(const std::string& path)
{
    return platform::ExclusiveFile::open(path, platform::ExclusiveFile::Mode::ReadWriteCreate, kConfigurationFileMode);
}

} // namespace

ConfigurationFile::ConfigurationFile(std::string programDirectory, platform::MessageBox& messageBox)
    : programDirectory_(std::move(programDirectory)), messageBox_(messageBox)
{
}

bool ConfigurationFile::isSymbolicLink() const
{
    std::error_code error;
    return std::filesystem::is_symlink(path(), error);
}

void ConfigurationFile::reportMissingKey(std::string_view key) const
{
    std::string message = "ERROR, Please check ";
    message.append(key).append(" in configuration files.");
    messageBox_.showError("Error", message);
}

ConfigurationFile::LoadResult ConfigurationFile::load(Settings& settings)
{
    std::optional<std::uint64_t> size;
    std::optional<std::string> content;
    // Held only while it is read: the other program is never kept waiting by message boxes.
    if (auto file = openExclusively(path())) {
        size = file->size();
        if (size && *size > 0)
            content = file->readAll();
    }

    settings = Settings{};
    if (size && *size == 0) {
        text_.assign(configurationTemplate());
        return LoadResult::Template;
    }
    if (!content) {
        // Never mistaken for an empty file: there is no text that a save could write over it.
        text_.assign("");
        return LoadResult::Unreadable;
    }
    text_.assign(*content);
    ReadConfiguration(settings);
    return LoadResult::Loaded;
}

void ConfigurationFile::ReadConfiguration(Settings& settings)
{
    std::string value;
    for (const auto& setting : configurationSettings()) {
        if (text_.GetKeyValue(setting.key, value)) {
            setting.read(settings, value);
            continue;
        }
        reportMissingKey(setting.key);
        setting.read(settings, defaultFileValue(setting));
    }
}

ConfigurationFile::SaveResult ConfigurationFile::WriteConfiguration(const Settings& settings)
{
    auto file = openExclusively(path());
    if (!file)
        return SaveResult::NotOpened;
    if (text_.str().empty())
        return SaveResult::NotWritten;
    std::vector<std::string_view> missing;
    for (const auto& setting : configurationSettings())
        if (!text_.SetKeyValue(setting.key, setting.write(settings)))
            missing.push_back(setting.key);
    // The file then holds exactly the new text, nothing of a longer old one behind it.
    const bool written = file->replaceContent(text_.str());
    // A box waits for the administrator: a service starting meanwhile must get the file.
    file.reset();
    for (const auto key : missing)
        reportMissingKey(key);
    return written ? SaveResult::Saved : SaveResult::NotWritten;
}

} // namespace kelm
