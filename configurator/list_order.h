#pragma once

#include <string_view>

namespace kelm {

// The order in which the dialog's lists keep their entries (the host-name list, the version
// report), and in which tallyctl lists what a search found: character by character without regard
// to case, as the system's sorted list boxes do. Texts are UTF-8.
bool listOrderBefore(std::string_view a, std::string_view b);

} // namespace kelm
