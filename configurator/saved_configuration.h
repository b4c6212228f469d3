#pragma once

#include "shared/configuration/settings.h"
#include "shared/kelm_service.h"

#include <optional>
#include <string>
#include <string_view>

namespace kelm {

// Saving the settings and the condition that Start and the connection test put on what is saved,
// for the dialog and tallyctl alike.

inline constexpr std::string_view kEnterValues = "ERROR, Please enter an IP address and a valid password.";
inline constexpr std::string_view kMustSaveBeforeStart =
    "You must save the configuration file before starting KELM service.";
inline constexpr std::string_view kMustSaveBeforeTest =
    "You must save the configuration file before running connection test.";

// The settings are saved with a host name and a password, and nothing changed since (tallyctl
// has no unsaved changes: it reads what the file holds).
bool savedConfiguration(const Settings& settings, bool unsavedChanges);

struct SaveOutcome {
    bool saved = false;
    std::optional<std::string> failure; // why nothing was saved
    bool valuesMissing = false;         // saved, but without a host name or a password: kEnterValues
};
// Writes the record's settings into its KELM.conf.
SaveOutcome saveSettings(CKelmService& record);

// Why KELM.conf at path could not be loaded (its load gave Unreadable), in one sentence.
std::string unreadableConfiguration(const std::string& path);

} // namespace kelm
