#pragma once

// The modal windows that the real Qt dialog opens, looked at and closed by the test.

#include "configurator/qt/tallyconf_window.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace kelm::test {

// Runs action; each modal window that opens meanwhile is looked at with inspect, then closed.
inline void whileModal(const std::function<void()>& action, const std::function<void(QWidget*)>& inspect)
{
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (modal == nullptr || dynamic_cast<TallyconfWindow*>(modal))
            return;
        inspect(modal);
        modal->done(QDialog::Accepted);
    });
    closer.start();
    action();
}

// The texts of the message boxes that action opens, each as "caption|text".
inline std::vector<std::string> boxesOf(const std::function<void()>& action)
{
    std::vector<std::string> texts;
    whileModal(action, [&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            texts.push_back(box->windowTitle().toStdString() + "|" + box->text().toStdString());
        else
            texts.push_back("not a message box: " + modal->objectName().toStdString());
    });
    return texts;
}

} // namespace kelm::test
