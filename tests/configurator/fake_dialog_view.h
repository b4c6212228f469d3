#pragma once

#include "configurator/dialog_view.h"
#include "configurator/list_order.h"
#include "configurator/tallyconf_dlg.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kelm::test {

// A DialogView that keeps what a window would show and behaves as the toolkit does where the
// presenter relies on it: the edit boxes report every change of their text, also the program's
// own; the host-name box reports only what the user does (typeHostName, pickHostName); the list
// and the report keep themselves in the dialog's order (list_order.h). Long work runs at once,
// on the caller's thread, and what the window showed meanwhile is kept.
class FakeDialogView final : public DialogView {
public:
    struct Message {
        std::string caption;
        std::string text;
        MessageIcon icon;
    };

    // Runs inside runModal, as the user's session with the open window.
    std::function<void()> session;
    bool ran = false;
    std::optional<int> endedWith;

    std::vector<std::pair<int, std::string>> systemMenu; // command 0: a separator
    int largeIcons = 0;
    int smallIcons = 0;
    int waitCursor = 0;
    std::vector<Message> messages;
    int aboutBoxes = 0;
    std::string notice;

    std::string host;
    std::vector<std::string> hostEntries;
    int hostSelected = -1;
    std::vector<std::string> report;     // as shown: sorted
    std::vector<std::string> reportAdds; // in the order added since the last clear
    std::string password;
    std::string timer;
    Lamp lamp = Lamp::Running; // the window's initial lamp is the green one
    std::map<ControlId, bool> enabled;
    bool locked = false;
    struct WorkSeen {
        bool locked;
        int waitCursor;
    };
    std::vector<WorkSeen> works; // the window as each long work found it
    int stops = 0;

    CtallyconfDlg& presenter() const { return *dialog(); }

    // The user's actions.
    void typeHostName(const std::string& text)
    {
        host = text;
        dialog()->OnCbnEditchangeHostname();
    }
    void pickHostName(int index)
    {
        hostSelected = index;
        host = hostEntries.at(static_cast<std::size_t>(index));
        dialog()->OnCbnSelchangeHostname();
    }
    void typePassword(const std::string& text) { setPasswordText(text); }
    void typeTimer(const std::string& text) { setTimerText(text); }
    bool isEnabled(ControlId control) const
    {
        const auto it = enabled.find(control);
        return it == enabled.end() || it->second;
    }
    std::vector<std::string> messageTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& m : messages)
            texts.push_back(m.text);
        return texts;
    }

    int runModal() override
    {
        ran = true;
        if (session)
            session();
        return endedWith.value_or(0);
    }
    void endDialog(int result) override { endedWith = result; }
    void appendSystemMenuSeparator() override { systemMenu.emplace_back(0, ""); }
    void appendSystemMenuItem(int command, const std::string& text) override { systemMenu.emplace_back(command, text); }
    void setIcon(bool large) override { ++(large ? largeIcons : smallIcons); }
    void beginWaitCursor() override { ++waitCursor; }
    void endWaitCursor() override { --waitCursor; }
    void messageBox(const std::string& text, const std::string& caption, MessageIcon icon) override
    {
        messages.push_back({caption, text, icon});
    }
    void runAboutBox() override { ++aboutBoxes; }
    void showNotice(const std::string& text) override { notice = text; }

    std::string hostNameText() const override { return host; }
    void setHostNameText(const std::string& text) override { host = text; }
    int hostNameCount() const override { return static_cast<int>(hostEntries.size()); }
    std::string hostNameEntry(int index) const override { return hostEntries.at(static_cast<std::size_t>(index)); }
    void addHostNameEntry(const std::string& text) override
    {
        hostEntries.insert(std::upper_bound(hostEntries.begin(), hostEntries.end(), text, listOrderBefore), text);
    }
    void selectHostNameEntry(int index) override
    {
        hostSelected = index;
        host = hostEntries.at(static_cast<std::size_t>(index));
    }
    int selectedHostNameEntry() const override { return hostSelected; }

    void clearReport() override
    {
        report.clear();
        reportAdds.clear();
    }
    void addReportLine(const std::string& line) override
    {
        reportAdds.push_back(line);
        report.insert(std::upper_bound(report.begin(), report.end(), line, listOrderBefore), line);
    }

    std::string passwordText() const override { return password; }
    void setPasswordText(const std::string& text) override
    {
        if (text == password)
            return;
        password = text;
        dialog()->OnEnChangePassword();
    }
    std::string timerText() const override { return timer; }
    void setTimerText(const std::string& text) override
    {
        if (text == timer)
            return;
        timer = text;
        dialog()->OnEnChangeTimer();
    }

    void setLamp(Lamp look) override { lamp = look; }
    void enableControl(ControlId control, bool on) override { enabled[control] = on; }
    void lockControls(bool on) override { locked = on; }
    void runInBackground(std::function<void(std::stop_token)> work, std::function<void()> done) override
    {
        works.push_back({locked, waitCursor});
        work(std::stop_token{});
        done();
    }
    void stopBackground() override { ++stops; }
    bool runOnDialogThread(std::function<void()> task) override
    {
        task();
        return true;
    }
};

} // namespace kelm::test
