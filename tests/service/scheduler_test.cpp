// The metering scheduler from the inside: the session, the probe, the timers and the clock stand in
// for the PBX and the system; the collector and the trace log are the real ones in a fresh program
// directory. No network, no timer thread: each test fires the ticks itself.

#include "service/kelm_metering.h"
#include "service/metering_scheduler.h"
#include "tests/config/record_fixture.h"
#include "shared/configuration/configuration_file.h"
#include "shared/configuration/configuration_settings.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;
using kelm::CallLogEntry;

// What the scheduler did to the PBX, the probe and the timers, in order.
using Events = std::vector<std::string>;

template <typename T>
T next(std::deque<T>& script, T otherwise)
{
    if (script.empty())
        return otherwise;
    const T value = script.front();
    script.pop_front();
    return value;
}

// The PBX as the scheduler sees it: scripted results, each call an event. A fetch with calls
// answers with calls never listed before.
class ScriptedSession final : public kelm::PbxSession {
public:
    explicit ScriptedSession(Events& events) : events_(events) {}

    std::deque<int> logins;  // 1 once the script is used up
    std::deque<int> fetches; // 0 once the script is used up
    std::function<void()> duringFetch;

    int ZebLogin() override
    {
        events_.push_back("login");
        return next(logins, 1);
    }
    int ZebGetCalllog(std::vector<CallLogEntry>& calls) override
    {
        events_.push_back("fetch");
        if (duringFetch)
            duringFetch();
        const int count = next(fetches, 0);
        calls.clear();
        if (count > 0) {
            calls.resize(static_cast<std::size_t>(count));
            lastCall_ += count;
            for (int p = 0; p < count; ++p) { // newest first
                const int id = lastCall_ - p;
                calls[static_cast<std::size_t>(p)].id = kelm::CallId{id, id};
                calls[static_cast<std::size_t>(p)].texts = {"201", "300", std::to_string(id), "b", "e"};
            }
        }
        return count;
    }
    void ZebLogout() override { events_.push_back("logout"); }

private:
    Events& events_;
    int lastCall_ = 0;
};

// Timers that tick only when a test fires them; a cancelled one never ticks again.
class ManualTimers final : public kelm::PeriodicTimers {
public:
    explicit ManualTimers(Events& events) : events_(events) {}

    TimerId create(std::chrono::milliseconds period, Callback callback) override
    {
        if (period.count() <= 0)
            return 0;
        timers_[++last_] = {period, std::move(callback), false};
        return last_;
    }
    bool cancel(TimerId id) override
    {
        const auto timer = timers_.find(id);
        if (timer == timers_.end())
            return false;
        events_.push_back("cancel " + std::to_string(timer->second.period.count()));
        timer->second.cancelled = true;
        return true;
    }
    void fire(TimerId id)
    {
        const auto timer = timers_.find(id);
        if (timer != timers_.end() && !timer->second.cancelled)
            timer->second.callback(id);
    }
    std::vector<long> periods() const
    {
        std::vector<long> ms;
        for (const auto& [id, timer] : timers_)
            ms.push_back(static_cast<long>(timer.period.count()));
        return ms;
    }

private:
    struct Timer {
        std::chrono::milliseconds period;
        Callback callback;
        bool cancelled;
    };
    Events& events_;
    std::map<TimerId, Timer> timers_;
    TimerId last_ = 0;
};

// Saves without waiting for the disk: these tests are about the scheduler, not durability.
class NoSync final : public kelm::platform::FileOps {
public:
    int fsync(int) override { return 0; }
    int syncDirectory(const std::string&) override { return 0; }
};

enum class Timer { CallLog, Probe };

class SchedulerTest : public kelm::testing::RecordFixture {
protected:
    // Also between the rows of a table: everything anew.
    void SetUp() override
    {
        scheduler.reset();
        metering.reset();
        events.clear();
        probes.clear();
        session.logins.clear();
        session.fetches.clear();
        session.duringFetch = nullptr;
        duringProbe = nullptr;
        RecordFixture::SetUp();
        configure({});
        metering = std::make_unique<kelm::CKelmMetering>(record->settings.metering, *log, programDir, clock, noSync);
        auto manual = std::make_unique<ManualTimers>(events);
        timers = manual.get();
        scheduler = std::make_unique<kelm::MeteringScheduler>(
            *record, *metering, session,
            [this](std::string_view address, std::int32_t zebTimeout) {
                events.push_back("probe " + std::string(address) + " " + std::to_string(zebTimeout));
                if (duringProbe)
                    duringProbe();
                return next(probes, 1);
            },
            std::move(manual), clock);
    }

    // KELM.conf as tallyconf saves it, for the start to read: every trace line, PBX on loopback, and
    // the settings given as KEY=VALUE in the form the file holds them.
    void configure(std::vector<std::string> settings)
    {
        for (const char* s : {"ZEB_IP_HOSTNAME=127.0.0.1", "GLOBAL_LOG_LEVEL=4", "ZEB_LOG_LEVEL=4", "CALLLOG_LEVEL=4"})
            settings.insert(settings.begin(), s);
        kelm::ConfigurationFile file(programDir, messages);
        std::filesystem::remove(file.path()); // anew: the settings not given take their defaults
        kelm::Settings values;
        ASSERT_EQ(file.load(values), kelm::ConfigurationFile::LoadResult::Template);
        for (const auto& assignment : settings) {
            const auto equals = assignment.find('=');
            const auto* setting = kelm::configurationSetting(assignment.substr(0, equals));
            ASSERT_NE(setting, nullptr) << assignment;
            setting->read(values, assignment.substr(equals + 1));
        }
        ASSERT_EQ(file.WriteConfiguration(values), kelm::ConfigurationFile::SaveResult::Saved);
    }

    // The service started with both flags as given, the events and the trace so far forgotten.
    void startIn(int present, int loggedIn)
    {
        scheduler->StartKelmService();
        scheduler->targetPresent = present;
        scheduler->loggedIn = loggedIn;
        events.clear();
        traceMark = readFile("LOG.txt").size();
    }

    void fire(Timer timer)
    {
        timers->fire(timer == Timer::CallLog ? scheduler->callLogTimerId : scheduler->probeTimerId);
    }

    // The trace lines since the mark, without their time stamps: "CATEGORY[level] message".
    std::vector<std::string> traceSinceMark() const
    {
        std::istringstream in(readFile("LOG.txt").substr(traceMark));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            line = line.substr(std::string("Tue Dec 09 18:31:02 2008 ").size());
            lines.push_back(line.substr(0, line.size() - 1)); // and its CR
        }
        return lines;
    }
    // The scheduler's own lines since the mark, without those of the configuration load, the
    // collector and the log.
    std::vector<std::string> schedulerTrace() const
    {
        std::vector<std::string> lines;
        for (const auto& line : traceSinceMark())
            for (const char* own : {"t_main : ", "CKelmService::StartKelmService", "CKelmService::UnInitialization"})
                if (line.find(own) != std::string::npos)
                    lines.push_back(line);
        return lines;
    }

    Events events;
    std::deque<int> probes; // 1 once the script is used up
    std::function<void()> duringProbe;
    ScriptedSession session{events};
    NoSync noSync;
    std::unique_ptr<kelm::CKelmMetering> metering;
    ManualTimers* timers = nullptr;
    std::unique_ptr<kelm::MeteringScheduler> scheduler;
    std::size_t traceMark = 0;
};

const std::string kProbeTime = "ZEB[4] t_main : Target ZEB test time.";
const std::string kExist = "ZEB[2] t_main : Target ZEB exist.";
const std::string kTimeOut = "ZEB[1] t_main : Connect ZEB time out.Target ZEB does not exist.";
const std::string kUpdateTime = "DEBUG[4] t_main : Call log update time.";
const std::string kReLogin = "DEBUG[4] t_main : ZEB RE login time.";
const std::string kUpdate = "DEBUG[4] t_main : Call log update.";
const std::string kLoginFailed =
    "ZEB[2] t_main : Login target ZEB unsuccessfully,if target IP exist,please check your password!";

// The four states of (target present, logged in), each under both timers, with the results of the
// PBX and the probe that make a difference.
TEST_F(SchedulerTest, EachStateUnderEachTimer)
{
    struct Row {
        const char* name;
        int present, loggedIn;
        Timer timer;
        std::deque<int> logins, fetches, probes;
        Events events;
        int presentAfter, loggedInAfter;
        std::vector<std::string> trace;
        std::uint32_t tickets = 0;
    };
    const Row rows[] = {
        {"absent, logged out: call-log tick", 0, 0, Timer::CallLog, {}, {}, {}, {}, 0, 0, {}},
        {"absent, logged in: call-log tick", 0, 1, Timer::CallLog, {}, {}, {}, {}, 0, 1, {}},
        {"absent, logged out: probe answered",
         0,
         0,
         Timer::Probe,
         {},
         {},
         {1},
         {"probe 127.0.0.1 30"},
         1,
         0,
         {kProbeTime, kExist}},
        {"absent, logged in: probe answered",
         0,
         1,
         Timer::Probe,
         {},
         {},
         {1},
         {"probe 127.0.0.1 30"},
         1,
         1,
         {kProbeTime, kExist}},
        {"absent: probe not answered",
         0,
         0,
         Timer::Probe,
         {},
         {},
         {0},
         {"probe 127.0.0.1 30"},
         0,
         0,
         {kProbeTime, kTimeOut}},
        {"present, logged in: probe tick", 1, 1, Timer::Probe, {}, {}, {}, {}, 1, 1, {}},
        {"present, logged out: probe tick", 1, 0, Timer::Probe, {}, {}, {}, {}, 1, 0, {}},
        {"logged in: fetch with calls", 1, 1, Timer::CallLog, {}, {3}, {}, {"fetch"}, 1, 1, {kUpdateTime}, 3},
        {"logged in: fetch of none", 1, 1, Timer::CallLog, {}, {0}, {}, {"fetch"}, 1, 1, {kUpdateTime}},
        {"logged in: failed fetch", 1, 1, Timer::CallLog, {}, {-1}, {}, {"fetch"}, 1, 0, {kUpdateTime}},
        {"logged out: login, fetch with calls",
         1,
         0,
         Timer::CallLog,
         {1},
         {2},
         {},
         {"login", "fetch"},
         1,
         1,
         {kReLogin, kUpdate},
         2},
        {"logged out: login, fetch of none",
         1,
         0,
         Timer::CallLog,
         {1},
         {0},
         {},
         {"login", "fetch"},
         1,
         1,
         {kReLogin, kUpdate}},
        {"logged out: login, failed fetch",
         1,
         0,
         Timer::CallLog,
         {1},
         {-1},
         {},
         {"login", "fetch"},
         1,
         1,
         {kReLogin, kUpdate}},
        {"logged out: failed login", 1, 0, Timer::CallLog, {0}, {}, {}, {"login"}, 0, 0, {kReLogin, kLoginFailed}},
    };
    for (const Row& row : rows) {
        SetUp();
        startIn(row.present, row.loggedIn);
        session.logins = row.logins;
        session.fetches = row.fetches;
        probes = row.probes;
        fire(row.timer);
        EXPECT_EQ(events, row.events) << row.name;
        EXPECT_EQ(scheduler->targetPresent, row.presentAfter) << row.name;
        EXPECT_EQ(scheduler->loggedIn, row.loggedInAfter) << row.name;
        EXPECT_EQ(schedulerTrace(), row.trace) << row.name;
        EXPECT_EQ(metering->ticketCount(), row.tickets) << row.name;
    }
}

TEST_F(SchedulerTest, TheStartLogsInAndSetsBothTimersButFetchesOnlyAfterAProbe)
{
    const struct {
        int login;
        int loggedIn;
        std::vector<std::string> trace;
    } cases[] = {
        {1, 1, {}},
        {0,
         0,
         {"ZEB[2] CKelmService::StartKelmService : Login target ZEB unsuccessfully,if target IP exist,please check "
          "your password!"}},
    };
    for (const auto& c : cases) {
        SetUp();
        session.logins = {c.login};
        scheduler->StartKelmService();
        EXPECT_EQ(events, Events{"login"});
        EXPECT_EQ(scheduler->loggedIn, c.loggedIn);
        EXPECT_EQ(scheduler->targetPresent, 0);
        EXPECT_EQ(schedulerTrace(), c.trace);
        EXPECT_EQ(timers->periods(), (std::vector<long>{10000, 30000})); // the defaults
        fire(Timer::CallLog);
        EXPECT_EQ(events, Events{"login"}) << "no fetch before the first probe";
        session.fetches = {1};
        fire(Timer::Probe);
        fire(Timer::CallLog);
        const Events logsIn = c.loggedIn ? Events{} : Events{"login"};
        Events expected = {"login", "probe 127.0.0.1 30"};
        expected.insert(expected.end(), logsIn.begin(), logsIn.end());
        expected.insert(expected.end(), "fetch");
        EXPECT_EQ(events, expected);
        EXPECT_EQ(metering->ticketCount(), 1u);
    }
}

TEST_F(SchedulerTest, AFailedFetchRightAfterANewLoginKeepsTheSessionForOneMoreFetch)
{
    startIn(1, 0);
    session.fetches = {-1, -1, 2};
    for (int tick = 0; tick < 3; ++tick)
        fire(Timer::CallLog);
    EXPECT_EQ(events, (Events{"login", "fetch", "fetch", "login", "fetch"}));
    EXPECT_EQ(scheduler->loggedIn, 1);
    EXPECT_EQ(metering->ticketCount(), 2u);
}

// The timer service refuses a period of 0: without the call-log timer nothing is fetched, without
// the probe timer the PBX never counts as present, so nothing is fetched either.
TEST_F(SchedulerTest, APeriodOfZeroLeavesTheServiceWithoutThatTimer)
{
    const struct {
        const char* setting;
        std::vector<long> periods;
        std::string trace;
    } cases[] = {
        {"CALLLOG_UPDATE_TIMER=0",
         {30000},
         "DEBUG[1] CKelmService::StartKelmService : no call log timer (CALLLOG_UPDATE_TIMER), calls are not metered."},
        {"ZEB_TIMEOUT=0",
         {10000},
         "DEBUG[1] CKelmService::StartKelmService : no probe timer (ZEB_TIMEOUT), calls are not metered."},
    };
    for (const auto& c : cases) {
        SetUp();
        configure({c.setting});
        scheduler->StartKelmService();
        EXPECT_EQ(timers->periods(), c.periods) << c.setting;
        EXPECT_EQ(schedulerTrace(), std::vector<std::string>{c.trace}) << c.setting;
        session.fetches = {5, 5, 5};
        for (int tick = 0; tick < 3; ++tick) {
            fire(Timer::Probe);
            fire(Timer::CallLog);
        }
        EXPECT_EQ(std::count(events.begin(), events.end(), "fetch"), 0) << c.setting;
    }
}

TEST_F(SchedulerTest, TheStopLogsOutCancelsBothTimersAndATickThatWaitedDoesNothing)
{
    startIn(1, 1);
    scheduler->UnInitialization();
    EXPECT_EQ(events, (Events{"logout", "cancel 10000", "cancel 30000"}));
    EXPECT_EQ(schedulerTrace(), std::vector<std::string>{"DEBUG[4] CKelmService::UnInitialization : close......"});
    EXPECT_EQ(scheduler->loggedIn, 0);

    // A tick that was waiting for the lock when the stop began runs after it.
    events.clear();
    traceMark = readFile("LOG.txt").size();
    session.logins = {1};
    scheduler->t_main(scheduler->callLogTimerId);
    scheduler->t_main(scheduler->probeTimerId);
    scheduler->UnInitialization();
    EXPECT_EQ(events, Events{});
    EXPECT_EQ(traceSinceMark(), std::vector<std::string>{});
}

TEST_F(SchedulerTest, AStopBeforeTheStartLeavesNothingToStart)
{
    scheduler->UnInitialization();
    scheduler->StartKelmService();
    EXPECT_EQ(events, Events{});
    EXPECT_EQ(timers->periods(), std::vector<long>{});
    EXPECT_EQ(readFile("LOG.txt"), "");
}

TEST_F(SchedulerTest, AStopDuringAFetchWaitsForTheTickThenLogsOut)
{
    startIn(1, 1);
    session.fetches = {2};
    std::promise<void> fetching;
    std::promise<void> release;
    session.duringFetch = [&] {
        fetching.set_value();
        release.get_future().wait();
    };
    std::thread tick([&] { fire(Timer::CallLog); });
    fetching.get_future().wait();
    auto stop = std::async(std::launch::async, [&] { scheduler->UnInitialization(); });
    EXPECT_EQ(stop.wait_for(50ms), std::future_status::timeout) << "the stop did not wait for the tick";
    release.set_value();
    tick.join();
    stop.get();
    EXPECT_EQ(events, (Events{"fetch", "logout", "cancel 10000", "cancel 30000"}));
    EXPECT_EQ(metering->ticketCount(), 0u) << "the document is released";
    EXPECT_NE(readFile("TicketCollector.xml").find("<CorrNumber>2</CorrNumber>"), std::string::npos)
        << "the tick's tickets are saved";
}

// While the PBX does not answer, each probe takes the whole time-out and the next one is due as it
// ends, so the timer thread takes the lock again at once: the stop must not starve behind it.
TEST_F(SchedulerTest, AStopDuringAProbeComesBeforeTheNextTick)
{
    startIn(0, 0);
    probes = {0, 0};
    std::promise<void> probing;
    std::promise<void> release;
    auto released = release.get_future();
    bool first = true;
    duringProbe = [&] {
        if (!std::exchange(first, false))
            return;
        probing.set_value();
        released.wait();
    };
    std::thread timerThread([&] {
        fire(Timer::Probe);
        fire(Timer::Probe);
    });
    probing.get_future().wait();
    auto stop = std::async(std::launch::async, [&] { scheduler->UnInitialization(); });
    EXPECT_EQ(stop.wait_for(50ms), std::future_status::timeout) << "the stop did not wait for the probe";
    release.set_value();
    timerThread.join();
    stop.get();
    EXPECT_EQ(events, (Events{"probe 127.0.0.1 30", "logout", "cancel 10000", "cancel 30000"}));
}

TEST_F(SchedulerTest, EveryTickEndsWithTheTraceSizeCheckEvenWhenItDidNothingElse)
{
    configure({"LOG_FILES_MAX_SIZE=1"});
    startIn(0, 0);
    const std::string before = readFile("LOG.txt");
    ASSERT_FALSE(before.empty());
    fire(Timer::CallLog); // nothing else to do while the PBX is absent
    EXPECT_EQ(events, Events{});
    EXPECT_EQ(readFile("LOG.txt.1").substr(0, before.size()), before);
}

TEST_F(SchedulerTest, TheHealthIsReportedWhenItChanges)
{
    std::vector<std::string> reports;
    scheduler->StartKelmService();
    scheduler->setHealthObserver([&](const std::string& health) { reports.push_back(health); });
    fire(Timer::CallLog); // nothing changes
    fire(Timer::Probe);
    session.fetches = {3};
    fire(Timer::CallLog);
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "waiting for the PBX to answer its probe, logged in, 0 tickets in the collector file, no "
                           "call log fetched yet",
                           "PBX answering, logged in, 0 tickets in the collector file, no call log fetched yet",
                           "PBX answering, logged in, 3 tickets in the collector file, last call log fetched Tue Dec "
                           "09 18:31:02 2008",
                       }));
}

} // namespace
