#pragma once

#include "platform/service_manager.h"
#include "shared/kelm_debug_log.h"

#include <optional>
#include <string>
#include <string_view>

namespace kelm {

// The metering service as the configuration front ends control it through systemd: its
// registration from the program directory, its state, Start and Stop. The dialog and tallyctl
// run the same steps; each says the outcome its own way.
class ServiceControl {
public:
    static constexpr std::string_view kServiceUnit = "KELM.Service.service";
    static constexpr std::string_view kServiceDescription = "Bramwell Metering On Local Calls Service";

    // log takes the trace line of a description that systemd did not take.
    ServiceControl(const platform::ServiceManager& services, std::string programDirectory, CKelmDebugLog& log);

    struct Registration {
        enum class Result {
            AlreadyRegistered, // never changed, wherever its program is
            Registered,        // the unit written, loaded and enabled: it starts at boot
            NotAttempted,      // no root rights, no systemd, or systemctl could not tell
            Refused,           // failure says why
        };
        Result result = Result::NotAttempted;
        std::string failure; // a sentence, as the dialog's notice line says it
    };
    // Registers the service from the program directory when systemd does not know it yet.
    Registration registerService() const;

    struct State {
        enum class Word { Running, NotRunning, Unknown };
        Word word = Word::Unknown;
        std::string reason; // with Unknown: why, in a few words ("not registered with systemd")
        std::string notice; // with Unknown: the sentence of the dialog's notice line
    };
    // registrationFailure: what registerService said in this session, to say it again.
    State state(const std::string& registrationFailure = "") const;
    // The status text that the service last reported to systemd; nothing when systemd gave none.
    std::optional<std::string> statusText() const;

    // Whether the service can be started and stopped: root rights, systemd, and registered.
    bool opens() const;
    // Asks for the start, without waiting for it; false when the service does not open.
    bool start() const;
    enum class StopResult { NotOpened, NotRunning, Stopped };
    // Asks for the stop of a running service, without waiting for it; any other state is left.
    StopResult stop() const;

    static std::string_view word(State::Word word);

private:
    const platform::ServiceManager& services_;
    std::string programDirectory_;
    CKelmDebugLog& log_;
};

} // namespace kelm
