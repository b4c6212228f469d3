#pragma once

#include "configurator/dialog_view.h"
#include "configurator/tallyconf_dlg.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kelm::test {

// A DialogView that keeps what a window would show and behaves as the toolkit does where the
// presenter relies on it: the edit boxes report every change of their text, also the program's
// own; the host-name box reports only what the user does (typeHostName, pickHostName); the list
// and the report keep themselves sorted, the report without regard to case.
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
        hostEntries.insert(std::upper_bound(hostEntries.begin(), hostEntries.end(), text), text);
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
        const auto before = [](const std::string& a, const std::string& b) {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
            });
        };
        report.insert(std::upper_bound(report.begin(), report.end(), line, before), line);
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
};

} // namespace kelm::test
