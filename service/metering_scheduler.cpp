// The metering scheduler: start, the two periodic timers' ticks, and stop.
#include "service/metering_scheduler.h"

#include "platform/local_time.h"

#include <chrono>

namespace kelm {

namespace {

constexpr const char* kLoginFailed = "Login target ZEB unsuccessfully,if target IP exist,please check your password!";

std::chrono::milliseconds periodOf(std::int32_t seconds)
{
    return std::chrono::milliseconds(std::int64_t{seconds} * 1000);
}

} // namespace

MeteringScheduler::MeteringScheduler(CKelmService& service, CKelmMetering& metering, PbxSession& session,
                                     TargetProbe probe, std::unique_ptr<PeriodicTimers> timers,
                                     const platform::Clock& clock)
    : service_(service), metering_(metering), session_(session), probe_(std::move(probe)), clock_(clock),
      timers_(std::move(timers))
{
}

MeteringScheduler::~MeteringScheduler()
{
    // The timers first: a tick still running finishes before the state it uses is gone.
    timers_.reset();
}

void MeteringScheduler::StartKelmService()
{
    std::lock_guard lock(serviceLock_);
    if (stopping_)
        return; // stopped before it began: nothing may start now
    service_.Initialization();
    metering_.Initialization();
    if (session_.ZebLogin()) {
        loggedIn = 1;
    } else {
        targetPresent = 0;
        loggedIn = 0;
        service_.log.WriteLog(kLevelWarning, kCategoryZeb,
                              std::string("CKelmService::StartKelmService : ") + kLoginFailed);
    }

    const auto tick = [this](std::uint32_t id) { t_main(id); };
    callLogTimerId = timers_->create(periodOf(service_.settings.callLog.updateTimer), tick);
    probeTimerId = timers_->create(periodOf(service_.settings.zeb.timeout), tick);
    // Without either timer the service never meters a call: say so where the administrator looks.
    if (callLogTimerId == 0)
        service_.log.WriteLog(
            kLevelError, kCategoryDebug,
            "CKelmService::StartKelmService : no call log timer (CALLLOG_UPDATE_TIMER), calls are not metered.");
    if (probeTimerId == 0)
        service_.log.WriteLog(kLevelError, kCategoryDebug,
                              "CKelmService::StartKelmService : no probe timer (ZEB_TIMEOUT), calls are not metered.");
    started_ = true;
    reportHealth();
}

void MeteringScheduler::t_main(std::uint32_t timerId)
{
    // The lock is not fair: a timer thread whose ticks follow one another (probes that each wait
    // out the time-out) would take it again ahead of a waiting stop, for as long as that goes on.
    if (stopRequested_.load())
        return;
    std::lock_guard lock(serviceLock_);
    if (stopping_)
        return; // was waiting for the lock while the stop released everything

    if (timerId == callLogTimerId && targetPresent)
        callLogTick();
    if (timerId == probeTimerId && !targetPresent)
        probeTick();

    service_.log.FileBackup();
    reportHealth();
}

void MeteringScheduler::callLogTick()
{
    CKelmDebugLog& log = service_.log;
    std::vector<CallLogEntry> callLog;
    int r = 0;
    bool fetched = false;
    if (loggedIn) {
        log.WriteLog(kLevelDebug, kCategoryDebug, "t_main : Call log update time.");
        r = session_.ZebGetCalllog(callLog);
        fetched = true;
        if (r == -1)
            loggedIn = 0;
    } else {
        log.WriteLog(kLevelDebug, kCategoryDebug, "t_main : ZEB RE login time.");
        if (session_.ZebLogin()) {
            // Stays logged in even when this fetch fails: the next tick fetches without a login.
            loggedIn = 1;
            log.WriteLog(kLevelDebug, kCategoryDebug, "t_main : Call log update.");
            r = session_.ZebGetCalllog(callLog);
            fetched = true;
        } else {
            targetPresent = 0;
            log.WriteLog(kLevelWarning, kCategoryZeb, std::string("t_main : ") + kLoginFailed);
        }
    }
    if (fetched && r >= 0)
        lastFetch_ = platform::traceTimeStamp(clock_.now());
    if (r > 0)
        metering_.OutputXML(callLog);
}

void MeteringScheduler::probeTick()
{
    CKelmDebugLog& log = service_.log;
    log.WriteLog(kLevelDebug, kCategoryZeb, "t_main : Target ZEB test time.");
    targetPresent = probe_(service_.zeb.hostAddress.view(), service_.settings.zeb.timeout);
    if (targetPresent)
        log.WriteLog(kLevelWarning, kCategoryZeb, "t_main : Target ZEB exist.");
    else
        log.WriteLog(kLevelError, kCategoryZeb, "t_main : Connect ZEB time out.Target ZEB does not exist.");
}

void MeteringScheduler::UnInitialization()
{
    stopRequested_.store(true); // before the lock: no tick begins while the stop waits for it
    std::lock_guard lock(serviceLock_);
    if (stopping_)
        return;
    stopping_ = true;
    if (!started_)
        return; // the start never ran: there is nothing to log out of or release
    session_.ZebLogout();
    timers_->cancel(callLogTimerId);
    timers_->cancel(probeTimerId);
    service_.log.WriteLog(kLevelDebug, kCategoryDebug, "CKelmService::UnInitialization : close......");
    metering_.ReleaseXML();
    loggedIn = 0;
}

void MeteringScheduler::setHealthObserver(std::function<void(const std::string&)> observer)
{
    std::lock_guard lock(serviceLock_);
    onHealthChange_ = std::move(observer);
    lastHealth_.clear();
    if (started_ && !stopping_)
        reportHealth();
}

void MeteringScheduler::reportHealth()
{
    if (!onHealthChange_)
        return;
    // Until a probe is answered the PBX counts as absent, even right after a successful login.
    std::string health = targetPresent ? "PBX answering, " : "waiting for the PBX to answer its probe, ";
    health += loggedIn ? "logged in, " : "not logged in, ";
    health += std::to_string(metering_.ticketCount()) + " tickets in the collector file, ";
    health += lastFetch_.empty() ? "no call log fetched yet" : "last call log fetched " + lastFetch_;
    if (health == lastHealth_)
        return;
    lastHealth_ = health;
    onHealthChange_(health);
}

} // namespace kelm
