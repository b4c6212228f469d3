#include "service/service_host.h"

#include "platform/service_dispatcher.h"

#include <cstdio>

namespace kelm {

void ServiceHost::ServiceMain()
{
    status_.report(platform::ServiceState::StartPending);
    if (refusal_) {
        std::fprintf(stderr, "%s\n", refusal_->c_str());
        std::fflush(stderr);
        status_.setStatusText(*refusal_);
        refused_ = true;
        return;
    }
    scheduler_.StartKelmService();
    // Refused when the stop was reported meanwhile: a stopped service never shows as running.
    // The health texts are refused likewise, so the observer goes in either way: one report the
    // manager did not receive must not silence every later one.
    status_.report(platform::ServiceState::Running);
    scheduler_.setHealthObserver([this](const std::string& health) { status_.setStatusText(health); });

    std::unique_lock lock(mutex_);
    stoppedChanged_.wait(lock, [this] { return stopped_; });
}

void ServiceHost::ServiceCtrlHandler(std::uint32_t control)
{
    switch (control) {
    case platform::ServiceDispatcher::kControlStop:
        // A refused start touches nothing, its stop neither: it would trace into the directory.
        if (!refusal_)
            scheduler_.UnInitialization(); // waits for a start or a tick in progress
        status_.report(platform::ServiceState::Stopped);
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        stoppedChanged_.notify_all();
        break;
    case platform::ServiceDispatcher::kControlInterrogate:
        status_.reportAgain();
        break;
    default:
        break;
    }
}

} // namespace kelm
