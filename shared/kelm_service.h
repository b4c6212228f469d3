#pragma once

#include "platform/message_box.h"
#include "shared/configuration/configuration_file.h"
#include "shared/configuration/settings.h"
#include "shared/kelm_debug_log.h"
#include "shared/kelm_zeb_object.h"

#include <string>

namespace kelm {

// One configuration record: the settings of KELM.conf, the file they are loaded from and saved
// to, and the session client that reaches the PBX with them. tallysvc has one for its whole life;
// tallyconf has one for the dialog and one for its connection test. The trace log is the
// process's, shared by its records: each load hands it the trace settings.
class CKelmService {
public:
    CKelmService(std::string programDirectory, CKelmDebugLog& log, platform::MessageBox& messageBox);
    CKelmService(const CKelmService&) = delete;
    CKelmService& operator=(const CKelmService&) = delete;

    // Loads KELM.conf (the defaults when it is empty or cannot be read), opens the trace log with
    // the settings read, and resolves the PBX host.
    void Initialization();
    // Loads KELM.conf and hands the trace log its settings, without opening the trace log or
    // looking the host up: tallyconf's load at its start.
    ConfigurationFile::LoadResult loadConfiguration();
    // Every setting to its default, the trace log's included.
    void SetDefaults();
    // Saves the settings into KELM.conf (tallyconf).
    ConfigurationFile::SaveResult WriteConfiguration() { return configuration.WriteConfiguration(settings); }

    const std::string& programDirectory() const { return configuration.programDirectory(); }

    Settings settings;
    ConfigurationFile configuration;
    CKelmDebugLog& log;
    CKelmZebObject zeb;
};

} // namespace kelm
