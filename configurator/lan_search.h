#pragma once

#include "shared/kelm_debug_log.h"
#include "shared/pbx_search.h"

#include <vector>

namespace kelm {

// What the dialog's Autodetect and tallyctl search do with a search's result.

// The trace line of a search whose receive time-out could not be set.
void traceSearch(const PbxSearchResult& result, CKelmDebugLog& log);

// What a search found as the host-name list holds it: each name once (with the address that gave
// it first), in the list's order (list_order.h). The dialog selects the first.
std::vector<FoundPbx> inListOrder(const std::vector<FoundPbx>& found);

} // namespace kelm
