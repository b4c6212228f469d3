#pragma once

#include <QDialog>

namespace kelm {

// The About box: the product's picture and an OK button, on white.
class CAboutDlg final : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

} // namespace kelm
