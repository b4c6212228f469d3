// The main dialog: initialisation, Default, Save, the edit reactions and the version report.
#include "configurator/tallyconf_dlg.h"

#include "configurator/latin1_text.h"
#include "configurator/saved_configuration.h"
#include "configurator/setting_input.h"
#include "shared/configuration/config_number.h"

#include <filesystem>

namespace kelm {

// testRecord_ is handed testBoxes_, which the header declares just before it, so the boxes are
// already built when the record is constructed; swapping those two fields in the class would pass
// it an unconstructed member.
CtallyconfDlg::CtallyconfDlg(CKelmService& editRecord, ConfigurationFile::LoadResult loaded, DialogView& view,
                             const platform::ServiceManager& services, PbxSearchSettings search)
    : record_(editRecord), loaded_(loaded), view_(view),
      control_(services, editRecord.programDirectory(), editRecord.log), search_(std::move(search)),
      testBoxes_(view, editRecord.configuration.messageBox()),
      testRecord_(editRecord.programDirectory(), editRecord.log, testBoxes_)
{
    view_.attachPresenter(*this);
}

CtallyconfDlg::~CtallyconfDlg()
{
    // stopWork returns at once when nothing is running, so destroying the dialog after OnOK or
    // OnCancel has already stopped the work does nothing more.
    stopWork();
}

int CtallyconfDlg::DoModal()
{
    // OnCreate runs first so that registrationFailure_ is set before showServiceState, at the end
    // of OnInitDialog, asks the service control for the state.
    OnCreate();
    OnInitDialog();
    return view_.runModal();
}

void CtallyconfDlg::OnInitDialog()
{
    view_.appendSystemMenuSeparator();
    view_.appendSystemMenuItem(kAboutCommand, std::string(kAboutItem));
    view_.setIcon(true);
    view_.setIcon(false);
    view_.setTimerText(formatConfigNumber(record_.settings.callLog.updateTimer));
    rebuildVersionReport();
    view_.setHostNameText(utf8FromLatin1(record_.settings.zeb.hostName.view()));
    // The box now holds the record's own host name, so no refusal or cut notice left over from an
    // earlier edit applies to it.
    hostNameRefusal_.reset();
    hostNameCut_.clear();
    view_.setPasswordText(utf8FromLatin1(record_.settings.zeb.adminPassword.view()));
    // Filling the password box ran its change reaction.
    unsavedChanges_ = false;
    // Done last: it ends in showNotice, which reads the refusals and hostNameCut_ set just above.
    showServiceState();
}

void CtallyconfDlg::OnSysCommand(int command)
{
    // The low four bits are masked off before comparing; kAboutCommand is 16, whose low four bits
    // are zero, so it passes the mask unchanged.
    if ((command & 0xFFF0) == kAboutCommand)
        view_.runAboutBox();
}

// Closing never saves and never asks. The window goes first: a search or a test still running
// may sit in a name look-up or a connect that no stop request cuts short, and its wait must not
// keep a frozen window on the screen.
void CtallyconfDlg::OnOK()
{
    view_.endDialog(static_cast<int>(ControlId::Ok));
    stopWork();
}

void CtallyconfDlg::OnCancel()
{
    view_.endDialog(static_cast<int>(ControlId::DelService));
    stopWork();
}

void CtallyconfDlg::beginWork()
{
    // working_ is set before anything else; OnBnClickedTestconnection returns at once while it is
    // true, so a second click cannot start a second test.
    working_ = true;
    view_.lockControls(true);
    view_.beginWaitCursor();
}

void CtallyconfDlg::endWork()
{
    view_.endWaitCursor();
    view_.lockControls(false);
    working_ = false;
}

void CtallyconfDlg::stopWork()
{
    if (!working_)
        return;
    view_.stopBackground();
    // endWork clears working_ here, so a later stopWork, from the destructor for example, does
    // nothing.
    endWork();
}

void CtallyconfDlg::rebuildVersionReport()
{
    view_.clearReport();
    for (const auto& line : versionReport(record_.settings.versions))
        view_.addReportLine(line);
}

void CtallyconfDlg::OnBnClickedDefault()
{
    // Every setting, not only the three shown; nothing reaches the file before Save.
    record_.SetDefaults();
    view_.setTimerText(formatConfigNumber(record_.settings.callLog.updateTimer));
    rebuildVersionReport();
    view_.setHostNameText(utf8FromLatin1(record_.settings.zeb.hostName.view()));
    hostNameRefusal_.reset();
    hostNameCut_.clear();
    // As in OnInitDialog, filling the password box runs its change reaction, which works out
    // passwordRefusal_ again from the default text; only the host name's state has to be reset by
    // hand.
    view_.setPasswordText(utf8FromLatin1(record_.settings.zeb.adminPassword.view()));
    // The record now holds defaults that the file does not, even though the boxes match the
    // record.
    unsavedChanges_ = true;
    showNotice();
}

std::optional<std::string> CtallyconfDlg::refusal() const
{
    // Only one refusal is shown at a time, and the host name's refusal takes precedence over the
    // password's.
    if (hostNameRefusal_)
        return hostNameRefusal_;
    return passwordRefusal_;
}

std::optional<std::string> CtallyconfDlg::saveRefusal() const
{
    if (const auto text = refusal())
        return "Nothing was saved. " + *text;
    if (loaded_ != ConfigurationFile::LoadResult::Unreadable)
        return std::nullopt;
    const std::string path = record_.configuration.path();
    // symlink_status looks at the path itself, so a link whose target is gone still counts as
    // existing; the error_code form does not throw, and a failed look-up reads as not existing.
    std::error_code error;
    // Example: no file at the path gives the could-not-be-created text; a file that exists but was
    // Unreadable at start gives the restart text.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return "Nothing was saved: " + path + " could not be created.";
    return "Nothing was saved: " + path +
           " could not be read when tallyconf started, and saving would replace the settings in it "
           "by these. Close tallyconf and start it again.";
}

void CtallyconfDlg::OnBnClickedSave()
{
    if (const auto refused = saveRefusal()) {
        tell(*refused, MessageIcon::Warning);
        return; // the file differs from the boxes: still unsaved
    }
    const auto outcome = saveSettings(record_);
    if (outcome.failure) {
        tell(*outcome.failure, MessageIcon::Warning);
        return;
    }
    // The values were still saved, so the dialog counts as saved; savedConfiguration will still
    // refuse Start while the host name or password is empty.
    if (outcome.valuesMissing)
        tell(kEnterValues);
    unsavedChanges_ = false;
}

void CtallyconfDlg::OnEnChangePassword()
{
    // The password is not echoed: the refusal shows no character of it.
    auto taken = takePassword(view_.passwordText());
    passwordRefusal_ = std::move(taken.refusal);
    // On a refusal the record keeps its previous password, but the dialog is still marked unsaved
    // and saveRefusal blocks Save until the box is acceptable.
    if (!passwordRefusal_)
        record_.settings.zeb.adminPassword = taken.bytes;
    unsavedChanges_ = true;
    showNotice();
}

void CtallyconfDlg::OnEnChangeTimer()
{
    record_.settings.callLog.updateTimer = takeTimer(view_.timerText());
}

void CtallyconfDlg::takeHostNameText()
{
    // Qualified so that it reaches the free function rather than this class's member of the same
    // name.
    auto taken = kelm::takeHostName(view_.hostNameText());
    hostNameRefusal_ = std::move(taken.refusal);
    // Cleared before the early return, so a refused text shows only its refusal while the record
    // keeps the last host name it accepted.
    hostNameCut_.clear();
    if (hostNameRefusal_)
        return;
    record_.settings.zeb.hostName = taken.bytes;
    if (taken.cut)
        hostNameCut_ = hostNameCutNotice(taken.bytes);
}

void CtallyconfDlg::takeHostName()
{
    takeHostNameText();
    unsavedChanges_ = true;
    // Any host name edit passes the versions through forgetRelease, and the report is rebuilt from
    // what is left.
    forgetRelease(record_.settings.versions);
    rebuildVersionReport();
    showNotice();
}

void CtallyconfDlg::OnCbnEditchangeHostname()
{
    takeHostName();
}

void CtallyconfDlg::OnCbnSelchangeHostname()
{
    const int picked = view_.selectedHostNameEntry();
    // A negative index or one past the list leaves the box's text as it stands, and that text is
    // what takeHostName takes.
    if (picked >= 0 && picked < view_.hostNameCount())
        view_.setHostNameText(view_.hostNameEntry(picked));
    takeHostName();
}

bool CtallyconfDlg::savedConfiguration() const
{
    // Qualified to reach the free function with the same name; it is given the flag that only this
    // dialog tracks.
    return kelm::savedConfiguration(record_.settings, unsavedChanges_);
}

void CtallyconfDlg::showNotice()
{
    // Precedence: a refusal, then the host name cut notice, then the service notice; for example,
    // with no refusal and no cut, the service state's notice is shown.
    if (const auto refused = refusal())
        view_.showNotice(*refused);
    else
        view_.showNotice(hostNameCut_.empty() ? serviceNotice_ : hostNameCut_);
}

void CtallyconfDlg::tell(std::string_view text, MessageIcon icon)
{
    view_.messageBox(std::string(text), std::string(kCaption), icon);
}

} // namespace kelm
