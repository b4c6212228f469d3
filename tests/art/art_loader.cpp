/*
 * Builds a Qt resource path under :/art/ from a UTF-8 name and decodes it.
 */
#include "tests/art/art_loader.h"

#include <QString>

namespace kelm::test {

QImage loadArt(std::string_view name)
{
    return QImage(QStringLiteral(":/art/") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

} // namespace kelm::test
