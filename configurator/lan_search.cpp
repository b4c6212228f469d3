#include "configurator/lan_search.h"

#include "configurator/latin1_text.h"
#include "configurator/list_order.h"

#include <algorithm>

namespace kelm {

void traceSearch(const PbxSearchResult& result, CKelmDebugLog& log)
{
    if (!result.receiveTimeoutSet)
        log.WriteLog(kLevelError, kCategoryDebug, "DEBUG CtallyconfDlg::OnBnClickedAutodetect Set detect Socket timwout.");
}

std::vector<FoundPbx> inListOrder(const std::vector<FoundPbx>& found)
{
    std::vector<FoundPbx> listed;
    for (const auto& pbx : found)
        if (std::none_of(listed.begin(), listed.end(), [&](const FoundPbx& l) { return l.name == pbx.name; }))
            listed.push_back(pbx);
    // The list holds the names as the dialog shows them; equal ones keep the order they came in.
    std::stable_sort(listed.begin(), listed.end(), [](const FoundPbx& a, const FoundPbx& b) {
        return listOrderBefore(utf8FromLatin1(a.name), utf8FromLatin1(b.name));
    });
    return listed;
}

} // namespace kelm
