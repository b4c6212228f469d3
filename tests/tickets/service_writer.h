#pragma once

// The service's own collector (CKelmMetering, as tallysvc runs it) writing numbered calls into a
// directory, so that the reader's side of the agreement is tested against the real writer, step
// by step: saves, roll-overs (optionally by link and unlink), restarts.

#include "platform/clock.h"
#include "platform/durable_file.h"
#include "service/kelm_metering.h"
#include "shared/configuration/settings.h"
#include "shared/kelm_debug_log.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace kelm::test {

class ServiceWriter {
public:
    // directory ends in '/'.
    ServiceWriter(std::string directory, int maxTicket, bool linkFallback = false);
    ~ServiceWriter();

    // count new calls fetched in one call log: saved, rolled over at the limit.
    void write(int count);
    // The service stopped and started again on the same files; with maxFileBytes, a collector file
    // beyond it is kept aside at the start.
    void restart(std::size_t maxFileBytes = 64 * 1024 * 1024);
    // Seconds later on the clock of the backup names; they stay in one second otherwise.
    void advance(int seconds) { clock_.t += seconds; }

    int written() const { return written_; }
    // Runs while a move to a new name (a roll-over, a keep-aside) stands half done: with both names
    // (link fallback only), then with neither the collector file nor a new one.
    std::function<void()> whileMoving;
    // The CorrNumber of call n (from 1), by which a test tells the tickets apart.
    static std::string corrNumber(int n);

private:
    class StepClock final : public platform::Clock {
    public:
        std::time_t now() const override { return t; }
        std::time_t t = 1228847462;
    };
    class MoveOps;

    std::string directory_;
    StepClock clock_;
    std::unique_ptr<platform::FileOps> ops_;
    CKelmDebugLog log_;
    MeteringSettings settings_;
    std::unique_ptr<CKelmMetering> collector_;
    int written_ = 0;
};

} // namespace kelm::test
