// The main dialog: initialisation, Default, Save, the edit reactions and the version report.
#include "configurator/tallyconf_dlg.h"

#include "configurator/latin1_text.h"
#include "platform/utf8.h"
#include "shared/configuration/config_number.h"

#include <filesystem>

namespace kelm {

namespace {

std::string hostNameRefusalText(char32_t refused)
{
    if (refused < 0x20 || refused == 0x7F || (refused >= 0x80 && refused < 0xA0))
        return "The host name cannot hold control characters; it is not saved as it stands.";
    return "The host name cannot hold \"" + platform::utf8FromCodePoint(refused) +
           "\": KELM.conf takes Latin-1 characters only. It is not saved as it stands.";
}

} // namespace

CtallyconfDlg::CtallyconfDlg(CKelmService& editRecord, ConfigurationFile::LoadResult loaded, DialogView& view,
                             const platform::ServiceManager& services, PbxSearchSettings search)
    : record_(editRecord), loaded_(loaded), view_(view), services_(services), search_(std::move(search)),
      testBoxes_(view, editRecord.configuration.messageBox()),
      testRecord_(editRecord.programDirectory(), editRecord.log, testBoxes_)
{
    view_.attachPresenter(*this);
}

CtallyconfDlg::~CtallyconfDlg()
{
    stopWork();
}

int CtallyconfDlg::DoModal()
{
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
    hostNameRefusal_.reset();
    view_.setPasswordText(utf8FromLatin1(record_.settings.zeb.adminPassword.view()));
    // Filling the password box ran its change reaction.
    unsavedChanges_ = false;
    showServiceState();
}

void CtallyconfDlg::OnSysCommand(int command)
{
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
    endWork();
}

void CtallyconfDlg::rebuildVersionReport()
{
    view_.clearReport();
    view_.addReportLine("Corvane Version : " + utf8FromLatin1(record_.settings.versions.corvane.view()));
    view_.addReportLine("Tessaline Application Version : " + utf8FromLatin1(record_.settings.versions.kelm.view()));
    view_.addReportLine("Configuration Application Version : " +
                        utf8FromLatin1(record_.settings.versions.configurationApplication.view()));
}

void CtallyconfDlg::OnBnClickedDefault()
{
    // Every setting, not only the three shown; nothing reaches the file before Save.
    record_.SetDefaults();
    view_.setTimerText(formatConfigNumber(record_.settings.callLog.updateTimer));
    rebuildVersionReport();
    view_.setHostNameText(utf8FromLatin1(record_.settings.zeb.hostName.view()));
    hostNameRefusal_.reset();
    view_.setPasswordText(utf8FromLatin1(record_.settings.zeb.adminPassword.view()));
    unsavedChanges_ = true;
    showNotice();
}

std::optional<std::string> CtallyconfDlg::refusal() const
{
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
    std::error_code error;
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
    switch (record_.WriteConfiguration()) {
    case ConfigurationFile::SaveResult::Saved:
        break;
    case ConfigurationFile::SaveResult::NotOpened:
        tell("Nothing was saved: " + record_.configuration.path() +
                 " could not be opened for writing. If the metering service is just starting, try "
                 "again.",
             MessageIcon::Warning);
        return;
    case ConfigurationFile::SaveResult::NotWritten:
        tell("Nothing was saved: " + record_.configuration.path() +
                 " could not be written (a full disk or a read-only directory?). The file keeps "
                 "its former settings.",
             MessageIcon::Warning);
        return;
    }
    if (record_.settings.zeb.hostName.empty() || record_.settings.zeb.adminPassword.empty())
        tell("ERROR, Please enter an IP address and a valid password.");
    unsavedChanges_ = false;
}

void CtallyconfDlg::OnEnChangePassword()
{
    const auto taken = latin1Prefix(view_.passwordText(), kPasswordCharacters);
    // The password is not echoed: no character of it appears in the notice.
    if (taken.refused) {
        passwordRefusal_ = "The password holds a character that KELM.conf cannot store (Latin-1 "
                           "characters only); it is not saved as it stands.";
    } else if (taken.bytes.find('\0') != std::string::npos) {
        // A pasted null character would end the password in the record and drop the rest unseen.
        passwordRefusal_ = "The password cannot hold a null character; it is not saved as it stands.";
    } else {
        passwordRefusal_.reset();
        record_.settings.zeb.adminPassword = taken.bytes;
    }
    unsavedChanges_ = true;
    showNotice();
}

void CtallyconfDlg::OnEnChangeTimer()
{
    // Only the number matters: a character beyond Latin-1 ends the digits like any letter.
    record_.settings.callLog.updateTimer = parseConfigNumber(latin1Lossy(view_.timerText(), kTimerCharacters));
}

void CtallyconfDlg::takeHostNameText()
{
    const auto taken = latin1Prefix(view_.hostNameText(), kHostNameCharacters);
    std::optional<char32_t> refused = taken.refused;
    for (const char c : taken.bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // A line break would end the setting in KELM.conf and start another one.
        if (!refused && (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0)))
            refused = byte;
    }
    if (refused) {
        hostNameRefusal_ = hostNameRefusalText(*refused);
    } else {
        hostNameRefusal_.reset();
        record_.settings.zeb.hostName = taken.bytes;
    }
}

void CtallyconfDlg::takeHostName()
{
    takeHostNameText();
    unsavedChanges_ = true;
    record_.settings.versions.corvane = "unknown";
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
    if (picked >= 0 && picked < view_.hostNameCount())
        view_.setHostNameText(view_.hostNameEntry(picked));
    takeHostName();
}

bool CtallyconfDlg::savedConfiguration() const
{
    return !record_.settings.zeb.hostName.empty() && !record_.settings.zeb.adminPassword.empty() && !unsavedChanges_;
}

void CtallyconfDlg::showNotice()
{
    view_.showNotice(refusal().value_or(serviceNotice_));
}

void CtallyconfDlg::tell(std::string_view text, MessageIcon icon)
{
    view_.messageBox(std::string(text), std::string(kCaption), icon);
}

} // namespace kelm
