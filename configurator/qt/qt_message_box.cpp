/*
 * Shows a critical, parentless modal box with one OK button, converting the UTF-8 caption and text
 * to Qt strings.
 */
#include "configurator/qt/qt_message_box.h"

#include <QMessageBox>

namespace kelm {

void QtMessageBox::showError(std::string_view caption, std::string_view text)
{
    const auto qt = [](std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); };
    QMessageBox box(QMessageBox::Critical, qt(caption), qt(text), QMessageBox::Ok);
    box.exec();
}

} // namespace kelm
