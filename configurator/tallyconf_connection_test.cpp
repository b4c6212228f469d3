// The TestConnection button: with the values saved in KELM.conf, the probe, the login, the PBX's
// release and the user list, through the same code as the service, off the dialog's thread. The
// versions found reach the file with the next Save.
#include "configurator/latin1_text.h"
#include "configurator/tallyconf_dlg.h"
#include "shared/target_probe.h"

#include <memory>

namespace kelm {

namespace {

constexpr std::string_view kMustSave = "You must save the configuration file before running connection test.";
constexpr std::string_view kWrongPassword = "Wrong password!.";
constexpr std::string_view kNoResponse = "No response from target ZEB,please check the IP or Hostname.";

} // namespace

void CtallyconfDlg::OnBnClickedTestconnection()
{
    if (working_)
        return;
    record_.settings.versions.corvane = "unknown";
    if (!savedConfiguration()) {
        tell(kMustSave);
        return;
    }
    record_.settings.versions.kelm = kProgramVersion;
    record_.settings.versions.configurationApplication = kProgramVersion;
    beginWork();
    auto outcome = std::make_shared<ConnectionTestOutcome>();
    view_.runInBackground([this, outcome](std::stop_token stop) { runConnectionTest(stop, *outcome); },
                          [this, outcome] {
                              endWork();
                              applyConnectionTest(*outcome);
                          });
}

// Off the dialog's thread: touches the test record only.
void CtallyconfDlg::runConnectionTest(const std::stop_token& stop, ConnectionTestOutcome& outcome)
{
    CKelmZebObject& zeb = testRecord_.zeb;
    zeb.allowExchanges();
    // A window that closes does not wait out the PBX's time-outs.
    const std::stop_callback abandon(stop, [&zeb] { zeb.abortExchanges(); });
    testRecord_.Initialization();
    if (stop.stop_requested())
        return;
    outcome.answered =
        TestTargetIP(zeb.hostAddress.view(), testRecord_.settings.zeb.timeout, testRecord_.log, {}, stop) == 1;
    if (!outcome.answered || stop.stop_requested())
        return;
    outcome.loggedIn = zeb.ZebLogin() == 1;
    if (!outcome.loggedIn)
        return;
    FixedText<128>& release = testRecord_.settings.versions.corvane;
    zeb.ZebGetZEBGlobal(release); // without an answer, the release loaded from the file stands
    outcome.zebVersion = release.view();
    zeb.ZebGetUsers();
    zeb.ZebLogout();
}

void CtallyconfDlg::applyConnectionTest(const ConnectionTestOutcome& outcome)
{
    if (outcome.answered && outcome.loggedIn) {
        record_.settings.versions.corvane = outcome.zebVersion; // as plain text: a percent sign stays one
        rebuildVersionReport();
        return;
    }
    view_.clearReport();
    view_.addReportLine("Corvane Login Unsuccessfully : " + utf8FromLatin1(record_.settings.versions.corvane.view()));
    view_.addReportLine("Tessaline Application Version : " + utf8FromLatin1(record_.settings.versions.kelm.view()));
    view_.addReportLine("Configuration Application Version : " +
                        utf8FromLatin1(record_.settings.versions.configurationApplication.view()));
    tell(outcome.answered ? kWrongPassword : kNoResponse);
}

} // namespace kelm
