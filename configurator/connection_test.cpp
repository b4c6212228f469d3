#include "configurator/connection_test.h"

#include "configurator/latin1_text.h"
#include "shared/configuration/storable_text.h"
#include "shared/target_probe.h"

namespace kelm {

ConnectionTestOutcome runConnectionTest(CKelmService& testRecord, const std::stop_token& stop)
{
    ConnectionTestOutcome outcome;
    CKelmZebObject& zeb = testRecord.zeb;
    zeb.allowExchanges();
    // A window that closes does not wait out the PBX's time-outs.
    const std::stop_callback abandon(stop, [&zeb] { zeb.abortExchanges(); });
    testRecord.Initialization();
    if (stop.stop_requested())
        return outcome;
    outcome.answered =
        TestTargetIP(zeb.hostAddress.view(), testRecord.settings.zeb.timeout, testRecord.log, {}, stop) == 1;
    if (!outcome.answered || stop.stop_requested())
        return outcome;
    outcome.loggedIn = zeb.ZebLogin() == 1;
    if (!outcome.loggedIn)
        return outcome;
    FixedText<128>& release = testRecord.settings.versions.corvane;
    zeb.ZebGetZEBGlobal(release); // without an answer, the release loaded from the file stands
    // The PBX's text as KELM.conf will give it back: it must not change another setting there.
    outcome.zebVersion = storableText(release.view());
    zeb.ZebGetUsers();
    zeb.ZebLogout();
    return outcome;
}

void forgetRelease(VersionSettings& versions)
{
    versions.corvane = "unknown";
}

void beginConnectionTest(VersionSettings& versions)
{
    versions.kelm = kProgramVersion;
    versions.configurationApplication = kProgramVersion;
}

void endConnectionTest(VersionSettings& versions, const ConnectionTestOutcome& outcome)
{
    if (outcome.succeeded())
        versions.corvane = outcome.zebVersion; // as plain text: a percent sign stays one
}

std::optional<std::string_view> connectionTestMessage(const ConnectionTestOutcome& outcome)
{
    if (outcome.succeeded())
        return std::nullopt;
    return outcome.answered ? kWrongPassword : kNoResponse;
}

std::vector<std::string> versionReport(const VersionSettings& versions, bool testFailed)
{
    return {(testFailed ? "Corvane Login Unsuccessfully : " : "Corvane Version : ") +
                utf8FromLatin1(versions.corvane.view()),
            "Tessaline Application Version : " + utf8FromLatin1(versions.kelm.view()),
            "Configuration Application Version : " + utf8FromLatin1(versions.configurationApplication.view())};
}

} // namespace kelm
