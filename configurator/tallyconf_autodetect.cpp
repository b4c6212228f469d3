// The Autodetect button: the search for PBXs runs off the dialog's thread; the names it brings
// back join the host-name list, and the first entry of the list becomes the host name.
#include "configurator/lan_search.h"
#include "configurator/latin1_text.h"
#include "configurator/tallyconf_dlg.h"

#include <memory>

namespace kelm {

void CtallyconfDlg::OnBnClickedAutodetect()
{
    if (working_)
        return;
    beginWork();
    auto found = std::make_shared<PbxSearchResult>();
    view_.runInBackground([this, found](std::stop_token stop) { *found = search_.run(std::move(stop)); },
                          [this, found] {
                              endWork();
                              applySearch(*found);
                          });
}

void CtallyconfDlg::applySearch(const PbxSearchResult& found)
{
    traceSearch(found, record_.log);
    for (const auto& pbx : inListOrder(found.found)) {
        // A name's bytes read as Latin-1, as the record holds them: taken back from the box they
        // give the very bytes that the look-up gave.
        const std::string entry = utf8FromLatin1(pbx.name);
        bool listed = false;
        for (int i = 0; i < view_.hostNameCount() && !listed; ++i)
            listed = view_.hostNameEntry(i) == entry;
        if (!listed)
            view_.addHostNameEntry(entry);
    }
    // The first entry, which may come from an earlier search; the unsaved-changes flag, the PBX
    // version and the report stay as they are.
    if (!found.answered() || view_.hostNameCount() == 0)
        return;
    view_.selectHostNameEntry(0);
    takeHostNameText();
    showNotice();
}

} // namespace kelm
