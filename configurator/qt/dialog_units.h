#pragma once

#include <QFont>
#include <QRect>

namespace kelm {

// Dialog units of a dialog font: a quarter of its average character width across, an eighth of
// its character height down, so that a layout keeps its proportions whatever the font.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int x(int units) const { return (units * baseX_ + 2) / 4; }
    int y(int units) const { return (units * baseY_ + 4) / 8; }
    QRect rect(int left, int top, int width, int height) const { return QRect(x(left), y(top), x(width), y(height)); }

    int baseX() const { return baseX_; }
    int baseY() const { return baseY_; }

private:
    int baseX_;
    int baseY_;
};

// The font dialogs are laid out in: DejaVu Sans Condensed at 8 points, whose letters are as wide
// on average as the dialogs and their pictures were drawn for (6 x 13 pixels per 4 x 8 dialog
// units at 96 dpi); the desktop's own face at 8 points where it is missing.
QFont dialogFont();

} // namespace kelm
