#pragma once

#include "platform/clock.h"
#include "service/kelm_metering.h"
#include "service/pbx_session.h"
#include "service/periodic_timers.h"
#include "shared/kelm_service.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace kelm {

// Whether the PBX at the address answers the reachability probe within the time-out: 1 or 0.
using TargetProbe = std::function<int(std::string_view address, std::int32_t zebTimeoutSeconds)>;

// The metering scheduler of tallysvc: the start, the ticks of the call-log and probe timers, and
// the stop, each holding the service lock from first to last step. It loads the service's record,
// and drives the collector, the session with the PBX and the probe.
class MeteringScheduler {
public:
    MeteringScheduler(CKelmService& service, CKelmMetering& metering, PbxSession& session, TargetProbe probe,
                      std::unique_ptr<PeriodicTimers> timers, const platform::Clock& clock = platform::systemClock());
    ~MeteringScheduler();
    MeteringScheduler(const MeteringScheduler&) = delete;
    MeteringScheduler& operator=(const MeteringScheduler&) = delete;

    // The service's start: the configuration, the collector, the login and both timers.
    void StartKelmService();
    // Both timers' callback, told apart by the ID of the timer that fired.
    void t_main(std::uint32_t timerId);
    // The stop: logout, the timers cancelled, the collector's document released. A start or a
    // tick that comes later does nothing.
    void UnInitialization();

    // Receives the service's health in words (PBX answering, logged in, tickets, last fetch)
    // whenever a start or a tick changed it, at once when set. Called under the service lock.
    void setHealthObserver(std::function<void(const std::string&)> observer);

    // Read and written under the service lock only.
    int loggedIn = 0;
    int targetPresent = 0;
    std::uint32_t callLogTimerId = 0;
    std::uint32_t probeTimerId = 0;

private:
    void callLogTick();
    void probeTick();
    void reportHealth();

    CKelmService& service_;
    CKelmMetering& metering_;
    PbxSession& session_;
    TargetProbe probe_;
    const platform::Clock& clock_;
    std::mutex serviceLock_;
    bool started_ = false;
    bool stopping_ = false; // set by the stop; a start or a tick that comes later does nothing
    std::atomic<bool> stopRequested_{false}; // set by the stop before it waits for the lock
    std::function<void(const std::string&)> onHealthChange_;
    std::string lastFetch_;
    std::string lastHealth_;
    std::unique_ptr<PeriodicTimers> timers_;
};

} // namespace kelm
