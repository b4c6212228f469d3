/*
 * Lists a Settings value as (key, text) pairs in one fixed order. Tests can then compare two
 * settings with a single vector equality, and a failure names the key that differs. Texts are
 * copied raw, and numbers go through std::to_string.
 */
#pragma once

#include "shared/configuration/settings.h"

#include <string>
#include <utility>
#include <vector>

namespace kelm::testing {

// All twenty values of settings, raw, by key: what a comparison of two settings looks at.
inline std::vector<std::pair<std::string, std::string>> settingsFields(const Settings& s)
{
    // Generic, so one helper serves every numeric field. A std::uint8_t log level promotes to int
    // in std::to_string, so 1 prints as "1" and not as a character.
    const auto n = [](auto value) { return std::to_string(value); };
    return {
        {"Corvane Version", std::string(s.versions.corvane.view())},
        {"KELM version", std::string(s.versions.kelm.view())},
        {"Configuration application version", std::string(s.versions.configurationApplication.view())},
        {"ZEB_PASSWORD", std::string(s.zeb.adminPassword.view())},
        {"ZEB_LOG_LEVEL", n(s.trace.zebLogLevel)},
        {"ZEB_TIMEOUT", n(s.zeb.timeout)},
        {"ZEB_IP_HOSTNAME", std::string(s.zeb.hostName.view())},
        {"PROXY_IP_HOST_NAME", std::string(s.proxy.host.view())},
        {"PROXY_PORT_NUMBER", n(s.proxy.port)},
        {"PROXY_USER_NAME", std::string(s.proxy.user.view())},
        {"PROXY_USER_PASSWORD", std::string(s.proxy.password.view())},
        {"KELM_NETWORK_LOG_LEVEL", n(s.trace.networkLogLevel)},
        {"METERING_COLLECTOR_DIR", std::string(s.metering.collectorDir.view())},
        {"METERING_COLLECTOR_FILE", std::string(s.metering.collectorFile.view())},
        {"METERING_COLLECTOR_MAX_TICKET", n(s.metering.maxTicket)},
        {"CALLLOG_UPDATE_TIMER", n(s.callLog.updateTimer)},
        {"CALLLOG_LEVEL", n(s.trace.calllogLevel)},
        {"GLOBAL_LOG_FILE", std::string(s.trace.fileName.view())},
        {"GLOBAL_LOG_LEVEL", n(s.trace.globalLogLevel)},
        {"LOG_FILES_MAX_SIZE", n(s.trace.maxSize)},
    };
}

} // namespace kelm::testing
