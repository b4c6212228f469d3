// The TestConnection button: the connection test of the configuration core, off the dialog's
// thread. The versions found reach the file with the next Save.
#include "configurator/saved_configuration.h"
#include "configurator/tallyconf_dlg.h"

#include <memory>

namespace kelm {

void CtallyconfDlg::OnBnClickedTestconnection()
{
    if (working_)
        return;
    forgetRelease(record_.settings.versions);
    if (!savedConfiguration()) {
        tell(kMustSaveBeforeTest);
        return;
    }
    beginConnectionTest(record_.settings.versions);
    beginWork();
    auto outcome = std::make_shared<ConnectionTestOutcome>();
    // Off the dialog's thread: touches the test record only.
    view_.runInBackground([this, outcome](std::stop_token stop) { *outcome = runConnectionTest(testRecord_, stop); },
                          [this, outcome] {
                              endWork();
                              applyConnectionTest(*outcome);
                          });
}

void CtallyconfDlg::applyConnectionTest(const ConnectionTestOutcome& outcome)
{
    endConnectionTest(record_.settings.versions, outcome);
    view_.clearReport();
    for (const auto& line : versionReport(record_.settings.versions, !outcome.succeeded()))
        view_.addReportLine(line);
    if (const auto message = connectionTestMessage(outcome))
        tell(*message);
}

} // namespace kelm
