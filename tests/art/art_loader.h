// Loads one of tallyconf's pictures from its Qt resources.
#pragma once

#include <QImage>

#include <string_view>

namespace kelm::test {

// The picture `name` (for example "banner.png") under the resource prefix /art; a null image when
// it is missing or cannot be decoded.
QImage loadArt(std::string_view name);

} // namespace kelm::test
