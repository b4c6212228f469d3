/*
 * Binds each of the twenty KELM.conf keys to its field of Settings through two plain function
 * pointers: one turns the file's text into the field, the other turns the field back into that
 * text. The table is built once, on the first call. Its order is the order in which
 * ConfigurationFile reads, writes and reports the keys. Text fields are written through
 * storableText, the administrator password through the password codec, and numbers and levels
 * through the parse and format helpers.
 */
#include "shared/configuration/configuration_settings.h"

#include "shared/configuration/config_number.h"
#include "shared/configuration/password_codec.h"
#include "shared/configuration/storable_text.h"

#include <algorithm>

namespace kelm {

namespace {

using S = Settings;
using V = std::string_view;

using K = ConfigurationSetting::Kind;

// Whatever a text field holds, the file gets it in a form that loads back the same and leaves
// the other keys alone; what the front ends put into the settings is in that form already.
std::string text(V v)
{
    // Every Kind::Text writer goes through here, so a value holding a line break or a key's name
    // is rewritten before it reaches the file. Reading does not undo it: a stored ZEB-TIMEOUT
    // stays ZEB-TIMEOUT.
    return storableText(v);
}

} // namespace

// A function-local static is built once, on first use, and lives until the program ends, so the
// pointers that configurationSetting hands out stay valid.
const std::array<ConfigurationSetting, 20>& configurationSettings()
{
    // No lambda captures anything, which is what lets each one convert to the plain read and write
    // pointers. PROXY_USER_PASSWORD is Kind::Text, so it is written as storable text through text,
    // not through the password codec.
    static const std::array<ConfigurationSetting, 20> settings = {{
        {"Corvane Version", K::Text, [](S& s, V v) { s.versions.corvane = v; },
         [](const S& s) { return text(s.versions.corvane.view()); }},
        {"KELM version", K::Text, [](S& s, V v) { s.versions.kelm = v; },
         [](const S& s) { return text(s.versions.kelm.view()); }},
        {"Configuration application version", K::Text, [](S& s, V v) { s.versions.configurationApplication = v; },
         [](const S& s) { return text(s.versions.configurationApplication.view()); }},
        {"ZEB_PASSWORD", K::Password, [](S& s, V v) { s.zeb.adminPassword = DecodePassword(v); },
         [](const S& s) { return EncodePassword(s.zeb.adminPassword.view()); }},
        {"ZEB_LOG_LEVEL", K::Level, [](S& s, V v) { s.trace.zebLogLevel = parseConfigLevel(v); },
         [](const S& s) { return formatConfigLevel(s.trace.zebLogLevel); }},
        {"ZEB_TIMEOUT", K::Number, [](S& s, V v) { s.zeb.timeout = parseConfigNumber(v); },
         [](const S& s) { return formatConfigNumber(s.zeb.timeout); }},
        {"ZEB_IP_HOSTNAME", K::Text, [](S& s, V v) { s.zeb.hostName = v; },
         [](const S& s) { return text(s.zeb.hostName.view()); }},
        {"PROXY_IP_HOST_NAME", K::Text, [](S& s, V v) { s.proxy.host = v; },
         [](const S& s) { return text(s.proxy.host.view()); }},
        {"PROXY_PORT_NUMBER", K::Number, [](S& s, V v) { s.proxy.port = parseConfigNumber(v); },
         [](const S& s) { return formatConfigNumber(s.proxy.port); }},
        {"PROXY_USER_NAME", K::Text, [](S& s, V v) { s.proxy.user = v; }, [](const S& s) { return text(s.proxy.user.view()); }},
        {"PROXY_USER_PASSWORD", K::Text, [](S& s, V v) { s.proxy.password = v; },
         [](const S& s) { return text(s.proxy.password.view()); }},
        {"KELM_NETWORK_LOG_LEVEL", K::Level, [](S& s, V v) { s.trace.networkLogLevel = parseConfigLevel(v); },
         [](const S& s) { return formatConfigLevel(s.trace.networkLogLevel); }},
        {"METERING_COLLECTOR_DIR", K::Text, [](S& s, V v) { s.metering.collectorDir = v; },
         [](const S& s) { return text(s.metering.collectorDir.view()); }},
        {"METERING_COLLECTOR_FILE", K::Text, [](S& s, V v) { s.metering.collectorFile = v; },
         [](const S& s) { return text(s.metering.collectorFile.view()); }},
        {"METERING_COLLECTOR_MAX_TICKET", K::Number, [](S& s, V v) { s.metering.maxTicket = parseConfigNumber(v); },
         [](const S& s) { return formatConfigNumber(s.metering.maxTicket); }},
        {"CALLLOG_UPDATE_TIMER", K::Number, [](S& s, V v) { s.callLog.updateTimer = parseConfigNumber(v); },
         [](const S& s) { return formatConfigNumber(s.callLog.updateTimer); }},
        {"CALLLOG_LEVEL", K::Level, [](S& s, V v) { s.trace.calllogLevel = parseConfigLevel(v); },
         [](const S& s) { return formatConfigLevel(s.trace.calllogLevel); }},
        {"GLOBAL_LOG_FILE", K::Text, [](S& s, V v) { s.trace.fileName = v; },
         [](const S& s) { return text(s.trace.fileName.view()); }},
        {"GLOBAL_LOG_LEVEL", K::Level, [](S& s, V v) { s.trace.globalLogLevel = parseConfigLevel(v); },
         [](const S& s) { return formatConfigLevel(s.trace.globalLogLevel); }},
        {"LOG_FILES_MAX_SIZE", K::Number, [](S& s, V v) { s.trace.maxSize = parseConfigNumber(v); },
         [](const S& s) { return formatConfigNumber(s.trace.maxSize); }},
    }};
    return settings;
}

// A linear scan with an exact, case-sensitive comparison: "zeb_timeout" or "ZEB_TIMEOUT " gives
// nullptr.
const ConfigurationSetting* configurationSetting(std::string_view key)
{
    const auto& all = configurationSettings();
    const auto found = std::find_if(all.begin(), all.end(), [&](const auto& s) { return s.key == key; });
    return found == all.end() ? nullptr : &*found;
}

// The defaults are built once and rendered by the key's own writer, so the result has the same
// form as a saved value; for ZEB_TIMEOUT it is the text formatConfigNumber gives for 30.
std::string defaultFileValue(const ConfigurationSetting& setting)
{
    static const Settings defaults;
    return setting.write(defaults);
}

} // namespace kelm
