#pragma once

#include "platform/service_status.h"
#include "service/metering_scheduler.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kelm {

// tallysvc as a service: reports its state to the service manager and hands the work to the
// scheduler, the start on the service thread and the stop on the main thread.
class ServiceHost {
public:
    // refusal: why the service must not start at all, found before it created anything; the
    // start then only says so, on standard error (the journal) and in its status, and ends.
    explicit ServiceHost(MeteringScheduler& scheduler, std::optional<std::string> refusal = std::nullopt)
        : scheduler_(scheduler), refusal_(std::move(refusal))
    {
    }

    // The service thread: start pending, the whole start, running, then waits for the stop.
    void ServiceMain();
    // The process's exit status once the service has ended: not 0 after a refused start.
    int exitStatus() const { return refused_ ? 1 : 0; }
    // The main thread: stop (1) or interrogate (4); other controls are ignored.
    void ServiceCtrlHandler(std::uint32_t control);

private:
    MeteringScheduler& scheduler_;
    std::optional<std::string> refusal_;
    bool refused_ = false; // written by the service thread before it ends, read after it has
    platform::ServiceStatusReporter status_;
    std::mutex mutex_;
    std::condition_variable stoppedChanged_;
    bool stopped_ = false;
};

} // namespace kelm
