#pragma once

#include "configurator/connection_test.h"
#include "configurator/dialog_thread_message_box.h"
#include "configurator/dialog_view.h"
#include "configurator/service_control.h"
#include "platform/service_manager.h"
#include "shared/kelm_service.h"
#include "shared/pbx_search.h"

#include <optional>
#include <string>
#include <string_view>

namespace kelm {

// The main dialog's logic: what the boxes show, the edit record behind them, Default, Save, the
// version report, the service registration, lamp, Start and Stop, the search for PBXs and the
// connection test. It works against a DialogView, so it runs the same under the window toolkit
// and in tests. Every rule it applies is the configuration core's, which tallyctl calls as well:
// the handlers take what the boxes hold, call the core and show its outcome.
class CtallyconfDlg {
public:
    static constexpr std::string_view kCaption = "KELM configuration";
    static constexpr int kAboutCommand = 16;
    static constexpr std::string_view kAboutItem = "&About tallyconf...";

    // loaded: how the edit record came from KELM.conf at start. search: where Autodetect looks.
    CtallyconfDlg(CKelmService& editRecord, ConfigurationFile::LoadResult loaded, DialogView& view,
                  const platform::ServiceManager& services, PbxSearchSettings search = {});
    CtallyconfDlg(const CtallyconfDlg&) = delete;
    CtallyconfDlg& operator=(const CtallyconfDlg&) = delete;
    // Ends a search or a connection test that still runs.
    ~CtallyconfDlg();

    // Creates the window, initialises it and runs it until it closes.
    int DoModal();

    // Window created, before its controls are filled: registers the service when it is missing.
    int OnCreate();
    void OnInitDialog();
    void OnSysCommand(int command);
    void OnOK();
    void OnCancel();

    void OnBnClickedAutodetect();
    void OnBnClickedDefault();
    void OnBnClickedSave();
    void OnBnClickedStart();
    void OnBnClickedStop();
    void OnBnClickedTestconnection();
    void OnEnChangePassword();
    void OnEnChangeTimer();
    void OnCbnEditchangeHostname();
    void OnCbnSelchangeHostname();

    // Host name and password not empty, and nothing changed since the last save.
    bool savedConfiguration() const;
    void rebuildVersionReport();
    bool unsavedChanges() const { return unsavedChanges_; }

private:
    // The box's text into the edit record's host name, or the refusal when it cannot be stored.
    void takeHostNameText();
    // takeHostNameText, and what the user's own edit also changes.
    void takeHostName();
    // The long work: wait cursor and locked controls from begin to end.
    void beginWork();
    void endWork();
    // Closing during a search or a test ends it first.
    void stopWork();
    void applySearch(const PbxSearchResult& found);
    void applyConnectionTest(const ConnectionTestOutcome& outcome);
    void showNotice();
    // The text of the box that cannot be saved as it stands, if any.
    std::optional<std::string> refusal() const;
    // Nothing when the save may go ahead, else why not.
    std::optional<std::string> saveRefusal() const;
    void showServiceState();
    void showUnknownServiceState(std::string notice);
    void tell(std::string_view text, MessageIcon icon = MessageIcon::Information);

    CKelmService& record_;
    ConfigurationFile::LoadResult loaded_;
    DialogView& view_;
    ServiceControl control_;
    bool unsavedChanges_ = false;
    // Why OnCreate could not register the service, as the notice says it; "" when it had no need.
    std::string registrationFailure_;
    std::optional<std::string> hostNameRefusal_;
    std::optional<std::string> passwordRefusal_;
    // Which host name is saved, when the box holds a longer one.
    std::string hostNameCut_;
    std::string serviceNotice_;
    PbxSearch search_;
    bool working_ = false;
    // The connection test's own record, reloaded from KELM.conf at each test off the dialog's
    // thread; its reader's boxes still appear on the dialog's thread.
    DialogThreadMessageBox testBoxes_;
    CKelmService testRecord_;
};

} // namespace kelm
