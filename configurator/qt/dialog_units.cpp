/*
 * Measures a font for dialog-unit conversion and picks the dialogs' font, falling back to the
 * desktop face at 8 points.
 */
#include "configurator/qt/dialog_units.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>

namespace kelm {

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    // The average width of the 52 letters, rounded.
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Letters 317 pixels wide give 317 / 26 = 12, then (12 + 1) / 2 = 6.
    baseX_ = (letters / 26 + 1) / 2;
    baseY_ = metrics.height();
}

QFont dialogFont()
{
    QFont font(QStringLiteral("DejaVu Sans Condensed"), 8);
    if (QFontInfo(font).family() == font.family())
        return font;
    font = QApplication::font();
    font.setPointSize(8);
    return font;
}

} // namespace kelm
