#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kelm::platform {

// The service control manager of tallyconf: systemd, driven through systemctl. A service is a unit
// file in the unit directory; registering writes it and enables it (start at boot). Every call
// waits at most the command time-out.
class ServiceManager {
public:
    // Why the manager can or cannot be used.
    enum class Access { Granted, NotRoot, NoServiceManager };
    enum class State { Running, NotRunning, Unknown };

    static constexpr std::string_view kSystemctl = "/bin/systemctl";
    static constexpr std::string_view kUnitDirectory = "/etc/systemd/system";
    // Exists while systemd runs as the init system.
    static constexpr std::string_view kSystemdRunDirectory = "/run/systemd/system";
    static constexpr std::chrono::seconds kCommandTimeout{30};

    ServiceManager(std::string systemctl, std::string unitDirectory, std::string systemdRunDirectory, bool root,
                   std::chrono::milliseconds commandTimeout = kCommandTimeout);

    // Opening the manager: root rights and a running systemd.
    Access access() const;

    // Where a call below gets no usable answer, why gets a few words on the cause for the user
    // ("systemctl did not answer within 30 s", systemctl's own message, ...).

    // Whether systemd knows the unit (a file in the unit directory, or one it loads from
    // elsewhere, such as a package's); nothing when systemctl cannot tell.
    std::optional<bool> registered(const std::string& unit, std::string* why = nullptr) const;
    // Writes the unit file (never over an existing one), reloads systemd, makes sure that systemd
    // loaded it and enables it. On failure nothing of it is left behind.
    bool create(const std::string& unit, std::string_view unitFile, std::string* why = nullptr) const;
    // The long description, in a drop-in beside the unit file where `systemctl show -P
    // Environment` shows it; the display name is the unit's own Description=.
    bool setDescription(const std::string& unit, std::string_view description) const;

    // Only "active" counts as running; Unknown when systemctl gave no state.
    State state(const std::string& unit, std::string* why = nullptr) const;
    // The status text the unit's service last reported (STATUS=); nothing when systemctl gave no
    // answer, "" when the service reported none.
    std::optional<std::string> statusText(const std::string& unit, std::string* why = nullptr) const;
    // Asks for the start or the stop without waiting for it; the outcome is not looked at.
    void start(const std::string& unit) const;
    void stop(const std::string& unit) const;

    std::string unitPath(const std::string& unit) const { return unitDirectory_ + "/" + unit; }
    std::string descriptionPath(const std::string& unit) const { return unitPath(unit) + ".d/description.conf"; }

private:
    struct Answer {
        bool succeeded = false;
        std::string firstLine;
        std::string why; // when the answer is of no use: why, as far as systemctl tells
    };
    Answer systemctl(std::initializer_list<std::string_view> arguments) const;

    std::string systemctl_;
    std::string unitDirectory_;
    std::string systemdRunDirectory_;
    bool root_;
    std::chrono::milliseconds commandTimeout_;
};

} // namespace kelm::platform
