#pragma once

#include "shared/fixed_text.h"

#include <cstdint>

namespace kelm {

// The twenty settings of KELM.conf as plain values, grouped by the part of the system that uses
// them. A value-initialised Settings holds the defaults, which tallyconf's Default button and an
// empty file give. Texts are Latin-1 bytes, cut to their field.

// The version report, as tallyconf last recorded it.
struct VersionSettings {
    FixedText<128> corvane{"unknown"};                 // "Corvane Version": the PBX's release
    FixedText<30> kelm{"unknown"};                     // "KELM version"
    FixedText<30> configurationApplication{"unknown"}; // "Configuration application version"
};

// The PBX and the administrator login there.
struct ZebSettings {
    FixedText<16> adminPassword;       // ZEB_PASSWORD, decoded
    std::int32_t timeout = 30;         // ZEB_TIMEOUT, seconds: probe period and request time-out
    FixedText<20> hostName{"unknown"}; // ZEB_IP_HOSTNAME
};

// The HTTP proxy towards the PBX; a host "" or "unknown" means none.
struct ProxySettings {
    FixedText<22> host{"unknown"}; // PROXY_IP_HOST_NAME
    std::int32_t port = 8080;      // PROXY_PORT_NUMBER
    FixedText<20> user{"unknown"}; // PROXY_USER_NAME
    FixedText<16> password;        // PROXY_USER_PASSWORD, plain text
};

// The collector file.
struct MeteringSettings {
    FixedText<256> collectorDir;                    // METERING_COLLECTOR_DIR; "" is the program directory
    FixedText<20> collectorFile{"TicketCollector"}; // METERING_COLLECTOR_FILE, base name without ".xml"
    std::int32_t maxTicket = 2000;                  // METERING_COLLECTOR_MAX_TICKET, compared as unsigned
};

struct CallLogSettings {
    std::int32_t updateTimer = 10; // CALLLOG_UPDATE_TIMER, seconds
};

// The trace log: a category's threshold admits every level up to and including itself.
struct TraceSettings {
    std::uint8_t globalLogLevel = 1;   // GLOBAL_LOG_LEVEL, category DEBUG
    std::uint8_t zebLogLevel = 1;      // ZEB_LOG_LEVEL, category ZEB
    std::uint8_t calllogLevel = 1;     // CALLLOG_LEVEL, category CALLLOG
    std::uint8_t networkLogLevel = 1;  // KELM_NETWORK_LOG_LEVEL, category NETWORK
    std::int32_t maxSize = 1000000;    // LOG_FILES_MAX_SIZE, bytes, compared as unsigned
    FixedText<50> fileName{"LOG.txt"}; // GLOBAL_LOG_FILE, relative to the program directory
};

struct Settings {
    VersionSettings versions;
    ZebSettings zeb;
    ProxySettings proxy;
    MeteringSettings metering;
    CallLogSettings callLog;
    TraceSettings trace;
};

} // namespace kelm
