/*
 * Builds the fixed-size About box in dialog units of the dialog font, so its picture and OK button
 * keep their proportions whatever face is installed; OK accepts the dialog.
 */
#include "configurator/qt/about_dialog.h"

#include "configurator/qt/dialog_units.h"

#include <QLabel>
#include <QPushButton>

namespace kelm {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("about");
    setWindowTitle("About tallyconf");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(dialogFont());
    const DialogUnits units(font());
    setFixedSize(units.x(401), units.y(233));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    auto* picture = new QLabel(this);
    picture->setObjectName("picture");
    picture->setPixmap(QPixmap(":/art/about.png"));
    // The picture sits at the top-left corner and takes its pixmap's own size, not the 401 by 191
    // units rectangle.
    picture->setGeometry(QRect(units.rect(0, 0, 401, 191).topLeft(), picture->sizeHint()));
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("control1");
    ok->setDefault(true);
    ok->setGeometry(units.rect(337, 203, 50, 16));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace kelm
