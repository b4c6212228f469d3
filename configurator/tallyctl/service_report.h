#pragma once

#include "configurator/service_control.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kelm::tallyctl {

// The service's state in the lamp's three words (with the reason of an unknown one) and the
// status text it last reported to systemd, as show and status print them.
struct ServiceReport {
    ServiceControl::State state;
    std::optional<std::string> statusText; // printable, UTF-8

    // "state: running\nstatus text: ...\n"
    std::string text() const;
    nlohmann::ordered_json json() const;
};

ServiceReport serviceReport(const ServiceControl& control);

} // namespace kelm::tallyctl
