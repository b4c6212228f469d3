// tallyctl test: the connection test of the dialog's TestConnection with the saved settings; the
// versions it finds are saved at once (there is no unsaved state to wait for a Save).
#include "configurator/connection_test.h"
#include "configurator/saved_configuration.h"
#include "configurator/tallyctl/commands.h"
#include "configurator/tallyctl/settings_file.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace kelm::tallyctl {

namespace {

std::string_view outcomeWord(const ConnectionTestOutcome& outcome)
{
    if (outcome.succeeded())
        return "connected";
    return outcome.answered ? "login refused" : "no response";
}

} // namespace

int runTest(const Command& command, const Context& context, const Arguments& arguments)
{
    SettingsFile file(context);
    if (!file.loaded(command))
        return kFailed;
    if (!savedConfiguration(file.record.settings, false)) {
        tell(command, kMustSaveBeforeTest);
        return kFailed;
    }
    // The test's own record, reloaded from the file as the dialog's test does.
    CKelmService testRecord(context.programDirectory, file.log, file.errors);
    const auto outcome = runConnectionTest(testRecord);

    // Loaded again: the test may have taken the PBX's whole time-out, and the file may have
    // changed meanwhile.
    SettingsFile after(context);
    if (!after.loaded(command))
        return kFailed;
    VersionSettings& versions = after.record.settings.versions;
    forgetRelease(versions);
    beginConnectionTest(versions);
    endConnectionTest(versions, outcome);
    const auto report = versionReport(versions, !outcome.succeeded());
    const auto message = connectionTestMessage(outcome);

    if (arguments.has("--json")) {
        nlohmann::ordered_json out;
        out["outcome"] = std::string(outcomeWord(outcome));
        out["message"] = message ? nlohmann::ordered_json(std::string(*message)) : nlohmann::ordered_json(nullptr);
        out["version_report"] = report;
        std::cout << out.dump(2) << "\n";
    } else {
        for (const auto& line : report)
            std::cout << line << "\n";
    }
    if (message)
        tell(command, *message);
    const int saved = after.save(command);
    return message ? kFailed : saved;
}

} // namespace kelm::tallyctl
