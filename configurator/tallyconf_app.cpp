#include "configurator/tallyconf_app.h"

#include "configurator/tallyconf_dlg.h"

#include <filesystem>

namespace kelm {

CtallyconfApp::CtallyconfApp(std::string programDirectory, platform::MessageBox& errorBoxes,
                             const platform::ServiceManager& services, const platform::Clock& clock)
    : log_(programDirectory, clock), editRecord_(programDirectory, log_, errorBoxes), services_(services)
{
}

int CtallyconfApp::InitInstance(DialogView& view)
{
    const auto loaded = editRecord_.loadConfiguration();
    if (loaded == ConfigurationFile::LoadResult::Unreadable) {
        // The administrator would otherwise edit defaults believing them to be the saved values.
        const std::string path = editRecord_.configuration.path();
        std::error_code error;
        const bool exists = std::filesystem::exists(std::filesystem::symlink_status(path, error));
        view.messageBox(exists ? path + " exists but could not be read: another program may hold it, or it is "
                                        "not readable. The dialog shows the default values, and Save will not "
                                        "write them over the file."
                               : path + " can neither be opened nor created. The dialog shows the default "
                                        "values, and Save cannot write them.",
                        std::string(CtallyconfDlg::kCaption), MessageIcon::Warning);
    }
    CtallyconfDlg dialog(editRecord_, loaded, view, services_);
    dialog.DoModal();
    return 0;
}

} // namespace kelm
