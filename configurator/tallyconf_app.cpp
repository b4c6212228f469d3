/*
 * Starts tallyconf. The constructor builds the log and then the edit record that uses it.
 * InitInstance loads KELM.conf, warns when it could not be read, and runs the dialog modally over
 * the record.
 */
#include "configurator/tallyconf_app.h"

#include "configurator/saved_configuration.h"
#include "configurator/tallyconf_dlg.h"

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
        const std::string why = unreadableConfiguration(editRecord_.configuration.path());
        // The sentence from unreadableConfiguration says whether the file exists: only its exists
        // case ends this way.
        const bool exists = why.ends_with("not readable.");
        view.messageBox(why + (exists ? " The dialog shows the default values, and Save will not write them over "
                                        "the file."
                                      : " The dialog shows the default values, and Save cannot write them."),
                        std::string(CtallyconfDlg::kCaption), MessageIcon::Warning);
    }
    // The dialog receives the load result along with the record and the view.
    CtallyconfDlg dialog(editRecord_, loaded, view, services_);
    dialog.DoModal();
    return 0;
}

} // namespace kelm
