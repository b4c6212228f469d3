#pragma once

#include "configurator/dialog_view.h"
#include "configurator/qt/dialog_units.h"

#include <QDialog>
#include <memory>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

namespace kelm {

// The main dialog in Qt Widgets: the controls at their dialog-unit places, in their order (which
// is also the tab order), on a white ground. It shows what the presenter tells it and hands every
// user action to the presenter.
class TallyconfWindow final : public QDialog, public DialogView {
public:
    explicit TallyconfWindow(QWidget* parent = nullptr);
    // Waits for work still running (asked to stop first).
    ~TallyconfWindow() override;

    int runModal() override;
    void endDialog(int result) override;
    void appendSystemMenuSeparator() override;
    void appendSystemMenuItem(int command, const std::string& text) override;
    void setIcon(bool large) override;
    void beginWaitCursor() override;
    void endWaitCursor() override;
    void messageBox(const std::string& text, const std::string& caption, MessageIcon icon) override;
    void runAboutBox() override;
    void showNotice(const std::string& text) override;

    std::string hostNameText() const override;
    void setHostNameText(const std::string& text) override;
    int hostNameCount() const override;
    std::string hostNameEntry(int index) const override;
    void addHostNameEntry(const std::string& text) override;
    void selectHostNameEntry(int index) override;
    int selectedHostNameEntry() const override;

    void clearReport() override;
    void addReportLine(const std::string& line) override;

    std::string passwordText() const override;
    void setPasswordText(const std::string& text) override;
    std::string timerText() const override;
    void setTimerText(const std::string& text) override;

    void setLamp(Lamp lamp) override;
    void enableControl(ControlId control, bool enabled) override;
    void lockControls(bool locked) override;

    void runInBackground(std::function<void(std::stop_token)> work, std::function<void()> done) override;
    void stopBackground() override;
    bool runOnDialogThread(std::function<void()> task) override;

    const DialogUnits& units() const { return units_; }

protected:
    // Escape and the close box: the presenter closes the dialog.
    void reject() override;

private:
    QPushButton* button(ControlId id, const char* caption, QRect place);
    QLabel* label(const char* caption, QRect place);
    QWidget* control(ControlId id) const;
    void finishBackground(const std::shared_ptr<std::function<void()>>& done);

    DialogUnits units_;
    QMenu* systemMenu_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* delService_ = nullptr;
    QComboBox* hostName_ = nullptr;
    QPushButton* autodetect_ = nullptr;
    QPushButton* default_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* start_ = nullptr;
    QListWidget* report_ = nullptr;
    QPushButton* testConnection_ = nullptr;
    QLabel* lamp_ = nullptr;
    QPushButton* stop_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* timer_ = nullptr;
    QLabel* notice_ = nullptr;
    bool settingHostName_ = false; // the program changes the host-name box, not the user

    std::vector<std::pair<QWidget*, bool>> lockedControls_; // each with its state before the lock
    std::thread worker_;
    std::stop_source workStop_;                          // replaced only while no work runs
    std::shared_ptr<std::function<void()>> pendingDone_; // dialog's thread only; null once dropped
};

} // namespace kelm
