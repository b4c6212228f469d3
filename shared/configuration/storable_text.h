#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelm {

// Texts that KELM.conf gives back exactly as they were saved. A value runs from after its key's
// separators to the end of its line, and every key is found anywhere in a line, also inside a
// value: a text that holds a line break, a null character or a key's name, or that begins with a
// space, ':' or '=', would load back as something else, or change another setting.

// Why text would not load back as saved, as the words that finish "it cannot ..." (e.g. "hold
// ZEB_TIMEOUT, the name of a setting"); nothing when it would.
std::optional<std::string> unstorableText(std::string_view text);

// text with what would not load back replaced, for texts that nobody typed (a PBX's release):
// each line break and null character becomes a space, in each key's name found in it every '_'
// and ' ' becomes '-' (ZEB_TIMEOUT is stored as ZEB-TIMEOUT), and the spaces, ':' and '=' it
// then begins with are dropped. A storable text comes back as it is.
std::string storableText(std::string_view text);

} // namespace kelm
