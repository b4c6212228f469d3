/*
 * Builds the service's configuration file, trace log and zeb component, and runs startup in a
 * fixed order. The settings are loaded, the log gets its part of them, the log is opened, the load
 * outcome is traced, and zeb is initialised last.
 */
#include "shared/kelm_service.h"

namespace kelm {

CKelmService::CKelmService(std::string programDirectory, CKelmDebugLog& traceLog, platform::MessageBox& messageBox)
    : configuration(std::move(programDirectory), messageBox), log(traceLog), zeb(settings.zeb, settings.proxy, traceLog)
{
}

ConfigurationFile::LoadResult CKelmService::loadConfiguration()
{
    const auto loaded = configuration.load(settings);
    // The log keeps its own copy of TraceSettings, so it must be refreshed after every load or it
    // keeps tracing with the old file name and thresholds.
    log.settings = settings.trace;
    return loaded;
}

void CKelmService::SetDefaults()
{
    settings = Settings{};
    log.settings = settings.trace;
}

void CKelmService::Initialization()
{
    const auto loaded = loadConfiguration();
    // Opened after the file is read, so that its name and thresholds come from it.
    log.OpenLog();
    switch (loaded) {
    case ConfigurationFile::LoadResult::Unreadable:
        log.WriteLog(kLevelError, kCategoryDebug, "CKelmService::Initialization : cannot open configuration file.");
        if (configuration.isSymbolicLink())
            log.WriteLog(kLevelError, kCategoryDebug,
                         "CKelmService::Initialization : " + configuration.path() +
                             " is a symbolic link, which is not followed: the defaults apply.");
        break;
    case ConfigurationFile::LoadResult::Template:
        // Logged at error level so that an empty file, like an unreadable one, also reaches the
        // journal.
        log.WriteLog(kLevelError, kCategoryDebug, "CKelmService::Initialization : no customer configuration data.");
        break;
    case ConfigurationFile::LoadResult::Loaded:
        log.WriteLog(kLevelDebug, kCategoryDebug, "CKelmService::Initialization : get customer configuration data.");
        break;
    }
    zeb.Initialization();
}

} // namespace kelm
