#pragma once

#include "configurator/tallyctl/command.h"
#include "platform/message_box.h"
#include "shared/kelm_debug_log.h"
#include "shared/kelm_service.h"

namespace kelm::tallyctl {

// KELM.conf of the program directory, loaded as the dialog loads it when it opens: a key that the
// file lacks is reported on standard error and takes its default.
class SettingsFile {
public:
    explicit SettingsFile(const Context& context);
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    // False, with the reason told, when the file could not be read: nothing may be saved over it.
    bool loaded(const Command& command) const;
    // Saves the settings; kDone or kFailed, with what the dialog's Save would say told.
    int save(const Command& command);

    CKelmDebugLog log;
    platform::ConsoleMessageBox errors;
    CKelmService record;
    ConfigurationFile::LoadResult loadResult;
};

} // namespace kelm::tallyctl
