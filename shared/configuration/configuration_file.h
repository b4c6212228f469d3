#pragma once

#include "platform/message_box.h"
#include "shared/configuration/config_text.h"
#include "shared/configuration/settings.h"

#include <string>
#include <string_view>

namespace kelm {

// KELM.conf in a program directory: the one loader and the one writer of the settings, for the
// service, the dialog and every tool. The file is held exclusively only while it is read or
// written, never while a message box waits for someone. The text loaded last (or the template of
// an empty file) is what a save rewrites, so comments, other lines and their order stay.
class ConfigurationFile {
public:
    static constexpr std::string_view kFileName = "KELM.conf";

    enum class LoadResult {
        Loaded,     // the file's text and the values in it
        Template,   // the file was empty (or has just been created): the defaults and the template
        Unreadable, // the file could not be opened or read: the defaults, and no text to save over it
    };
    enum class SaveResult {
        Saved,
        NotOpened,  // another program holds the file, or it cannot be created
        NotWritten, // nothing was loaded to rewrite, or the write failed: the file is as it was
    };

    // messageBox shows the "Error" boxes of a key that the text lacks.
    ConfigurationFile(std::string programDirectory, platform::MessageBox& messageBox);

    // Opens the file (creating it empty, owner-only, when missing, never truncating it, never
    // following a symbolic link) and loads
    // it into settings. A key missing from a file that is not empty is reported in a box and takes
    // its default.
    LoadResult load(Settings& settings);
    // Reads the twenty keys from the loaded text into settings, as load does.
    void ReadConfiguration(Settings& settings);
    // Puts the twenty values into the loaded text and replaces the file's content with it whole,
    // so that a crash never tears it; then reports in a box each key that the text lacks. Refused
    // (NotWritten) when no text was loaded: the settings on disk are never replaced by nothing.
    SaveResult WriteConfiguration(const Settings& settings);

    std::string path() const { return programDirectory_ + std::string(kFileName); }
    // Whether a symbolic link stands under the file's name: the file is then Unreadable, since
    // neither the load nor the save follows a link.
    bool isSymbolicLink() const;
    const std::string& programDirectory() const { return programDirectory_; }
    platform::MessageBox& messageBox() const { return messageBox_; }
    const ConfigText& text() const { return text_; }

private:
    void reportMissingKey(std::string_view key) const;

    std::string programDirectory_;
    platform::MessageBox& messageBox_;
    ConfigText text_;
};

} // namespace kelm
