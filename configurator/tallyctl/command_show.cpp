// tallyctl show: every setting of KELM.conf (the passwords only as set or not), the version
// report and the service's state.
#include "configurator/connection_test.h"
#include "configurator/latin1_text.h"
#include "configurator/service_control.h"
#include "configurator/setting_input.h"
#include "configurator/tallyctl/commands.h"
#include "configurator/tallyctl/service_report.h"
#include "configurator/tallyctl/settings_file.h"
#include "shared/configuration/configuration_settings.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace kelm::tallyctl {

namespace {

using Kind = ConfigurationSetting::Kind;

// A setting as the file holds it, UTF-8 (texts are Latin-1 there).
std::string shown(const ConfigurationSetting& setting, const Settings& settings)
{
    return utf8FromLatin1(setting.write(settings));
}

// A password counts as set when its written form is not empty; its value never leaves this
// function.
bool isSet(const ConfigurationSetting& setting, const Settings& settings)
{
    return !setting.write(settings).empty();
}

} // namespace

int runShow(const Command& command, const Context& context, const Arguments& arguments)
{
    SettingsFile file(context);
    // An unreadable file ends the command with kFailed before anything is printed; loaded() has
    // already said why on standard error.
    if (!file.loaded(command))
        return kFailed;
    const Settings& settings = file.record.settings;
    const ServiceControl control(context.services, context.programDirectory, file.log);
    // The service's state is read once, before the format is chosen, so both outputs report the
    // same reading.
    const auto service = serviceReport(control);

    if (arguments.has("--json")) {
        // ordered_json keeps keys in insertion order, so settings come out in the order of
        // configurationSettings(), as in the text form.
        nlohmann::ordered_json values = nlohmann::ordered_json::object();
        nlohmann::ordered_json secrets = nlohmann::ordered_json::object();
        for (const auto& setting : configurationSettings()) {
            const std::string key(setting.key);
            // Passwords become booleans, text settings UTF-8 strings, and every other kind a JSON
            // number parsed from its written form, so "30" becomes 30.
            if (secretSetting(setting.key))
                secrets[key] = isSet(setting, settings);
            else if (setting.kind == Kind::Text)
                values[key] = shown(setting, settings);
            else
                values[key] = std::stoll(setting.write(settings));
        }
        nlohmann::ordered_json out;
        out["file"] = file.record.configuration.path();
        out["settings"] = values;
        out["passwords_set"] = secrets;
        out["version_report"] = versionReport(settings.versions);
        out["service"] = service.json();
        std::cout << out.dump(2) << "\n";
        return kDone;
    }

    // The text form is a comment line with the file's path, then one KEY=VALUE line per setting in
    // table order.
    std::cout << "# " << file.record.configuration.path() << "\n";
    for (const auto& setting : configurationSettings()) {
        if (secretSetting(setting.key))
            std::cout << setting.key << (isSet(setting, settings) ? " is set\n" : " is not set\n");
        else
            std::cout << setting.key << "=" << shown(setting, settings) << "\n";
    }
    std::cout << "# version report\n";
    for (const auto& line : versionReport(settings.versions))
        std::cout << line << "\n";
    // service.text() ends its own lines, so nothing is added after it.
    std::cout << "# service " << ServiceControl::kServiceUnit << "\n" << service.text();
    return kDone;
}

} // namespace kelm::tallyctl
