#pragma once

#include <functional>
#include <stop_token>
#include <string>

namespace kelm {

class CtallyconfDlg;

// The controls of the main dialog, by their identifiers.
enum class ControlId : int {
    Ok = 1,
    DelService = 2,
    Password = 1000,
    Timer = 1001,
    HostName = 1005,
    Autodetect = 1006,
    Default = 1007,
    Save = 1008,
    Start = 1009,
    Stop = 1010,
    Report = 1015,
    TestConnection = 1016,
    Lamp = 1022,
};

// The looks of the status lamp: the red and green lamps, and the grey one for a state that could
// not be read.
enum class Lamp { NotRunning, Running, Unknown };

enum class MessageIcon { Information, Warning };

// What the dialog's logic needs of the window toolkit, and no more: the presenter CtallyconfDlg
// decides, the view shows and reports. Texts are UTF-8. The view calls the presenter's handlers
// for the user's actions; the edit boxes' change handlers also run when the program sets their
// text, the host-name box's two handlers only for what the user does: OnCbnEditchangeHostname for
// every change of the text it shows that the program did not make (typing, pasting, deleting, a
// completion the box offers), OnCbnSelchangeHostname for a pick from its list.
class DialogView {
public:
    virtual ~DialogView() = default;

    // The dialog window.
    virtual int runModal() = 0;
    virtual void endDialog(int result) = 0;
    virtual void appendSystemMenuSeparator() = 0;
    virtual void appendSystemMenuItem(int command, const std::string& text) = 0;
    virtual void setIcon(bool large) = 0;
    virtual void beginWaitCursor() = 0;
    virtual void endWaitCursor() = 0;
    // Modal, owned by the dialog, with a single OK button.
    virtual void messageBox(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
    // Runs the About box modally.
    virtual void runAboutBox() = 0;
    // One line of text in the window that tells without stopping the user; "" hides it.
    virtual void showNotice(const std::string& text) = 0;

    // The host-name combo box; its list keeps itself sorted.
    virtual std::string hostNameText() const = 0;
    virtual void setHostNameText(const std::string& text) = 0;
    virtual int hostNameCount() const = 0;
    virtual std::string hostNameEntry(int index) const = 0;
    virtual void addHostNameEntry(const std::string& text) = 0;
    virtual void selectHostNameEntry(int index) = 0;
    virtual int selectedHostNameEntry() const = 0;

    // The version report; it keeps its lines sorted without regard to case.
    virtual void clearReport() = 0;
    virtual void addReportLine(const std::string& line) = 0;

    virtual std::string passwordText() const = 0;
    virtual void setPasswordText(const std::string& text) = 0;
    virtual std::string timerText() const = 0;
    virtual void setTimerText(const std::string& text) = 0;

    virtual void setLamp(Lamp lamp) = 0;
    virtual void enableControl(ControlId control, bool enabled) = 0;
    // Every control disabled; false gives each control back the state it had.
    virtual void lockControls(bool locked) = 0;

    // Long work, so that the window keeps painting while it waits, one at a time. work runs on a
    // thread of its own; once it has returned, done runs on the dialog's thread.
    virtual void runInBackground(std::function<void(std::stop_token)> work, std::function<void()> done) = 0;
    // On the dialog's thread: asks the work to stop, waits until it has returned and drops its
    // done. Nothing when no work runs.
    virtual void stopBackground() = 0;
    // From the work: runs task on the dialog's thread and waits until it has run. False, with task
    // never run, once the work is asked to stop.
    virtual bool runOnDialogThread(std::function<void()> task) = 0;

    // The presenter whose handlers the view calls; set by the presenter itself.
    void attachPresenter(CtallyconfDlg& dialog) { dialog_ = &dialog; }

protected:
    CtallyconfDlg* dialog() const { return dialog_; }

private:
    CtallyconfDlg* dialog_ = nullptr;
};

} // namespace kelm
