#pragma once

#include "platform/timer_service.h"

#include <chrono>
#include <optional>

namespace kelm {

// The scheduler's periodic timers; tests fire the ticks themselves.
class PeriodicTimers {
public:
    using TimerId = platform::TimerService::TimerId;
    using Callback = platform::TimerService::Callback;

    virtual ~PeriodicTimers() = default;
    // 0, and no timer, for a period of zero or less.
    virtual TimerId create(std::chrono::milliseconds period, Callback callback) = 0;
    // Once this returns, the timer's callback never starts again.
    virtual bool cancel(TimerId id) = 0;
};

// The system's timer thread, started with the first timer: every thread inherits the control
// signals that the service dispatcher blocks, so none may exist before it ran.
class SystemTimers final : public PeriodicTimers {
public:
    TimerId create(std::chrono::milliseconds period, Callback callback) override
    {
        if (!thread_)
            thread_.emplace();
        return thread_->create(period, std::move(callback));
    }
    bool cancel(TimerId id) override { return thread_ && thread_->cancel(id); }

private:
    std::optional<platform::TimerService> thread_;
};

} // namespace kelm
