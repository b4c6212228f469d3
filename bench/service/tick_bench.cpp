// One call-log tick of the service, in milliseconds: 200 new calls fetched and decoded, appended to
// a collector file of 2000 tickets, and the file saved durably (temporary file, fsync, rename).
// The tick is the scheduler's own; the answer comes from memory, the save goes to a real file
// system.

#include "bench/call_log_answer.h"
#include "platform/message_box.h"
#include "service/metering_scheduler.h"
#include "service/ticket_collector.h"
#include "tests/soap/in_memory_transport.h"
#include "tools/kelm_conf/kelm_conf_writer.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

class NoMessageBox final : public kelm::platform::MessageBox {
public:
    void showError(std::string_view, std::string_view) override {}
};

// The session client with its answers from memory; the login needs no PBX.
class InMemorySession final : public kelm::PbxSession {
public:
    explicit InMemorySession(kelm::CKelmZebObject& zeb) : zeb_(zeb), transport_(zeb.adminService.soap) {}
    void answerWith(const std::string& answer) { answer_ = answer; }

    int ZebLogin() override
    {
        zeb_.sessionId = "S";
        return 1;
    }
    int ZebGetCalllog(kelm2__LocalCallLogResult*& callLogResult) override
    {
        transport_.setAnswer(answer_.data(), answer_.size());
        return zeb_.ZebGetCalllog(callLogResult);
    }
    void ZebLogout() override {}
    void ReleaseMessageStorage() override { zeb_.ReleaseMessageStorage(); }

private:
    kelm::CKelmZebObject& zeb_;
    kelm::test::InMemoryTransport transport_;
    std::string answer_;
};

// Timers that never fire by themselves: the benchmark runs the ticks.
class ManualTimers final : public kelm::PeriodicTimers {
public:
    TimerId create(std::chrono::milliseconds period, Callback) override { return period.count() > 0 ? ++last_ : 0; }
    bool cancel(TimerId) override { return true; }

private:
    TimerId last_ = 0;
};

class ScratchDirectory {
public:
    ScratchDirectory()
    {
        std::string name = (fs::temp_directory_path() / "kelm_tick_bench.XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr)
            throw std::runtime_error("no scratch directory");
        path_ = name;
    }
    ~ScratchDirectory() { fs::remove_all(path_); }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    std::string programDirectory() const { return path_.string() + "/"; }

private:
    fs::path path_;
};

void tickWith200NewCallsInto2000Tickets(benchmark::State& state)
{
    const ScratchDirectory dir;
    const std::string programDir = dir.programDirectory();
    // No roll-over inside the measurement.
    const std::string error = kelm::tools::writeKelmConf(programDir, {"METERING_COLLECTOR_MAX_TICKET=100000"});
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    NoMessageBox box;
    kelm::CKelmDebugLog log(programDir);
    kelm::CKelmService service(programDir, log, box);
    kelm::TicketCollector collector(service.metering, log, programDir);
    InMemorySession session(service.zeb);
    kelm::MeteringScheduler scheduler(
        service, session, [](std::string_view, std::int32_t) { return 1; }, std::make_unique<ManualTimers>());

    service.StartKelmService();
    service.t_main(scheduler.probeTimerId); // the PBX answers: call-log ticks fetch from now on
    for (long batch = 0; batch < 10; ++batch) {
        session.answerWith(kelm::bench::callLogAnswer(200, batch * 200));
        service.t_main(scheduler.callLogTimerId);
    }
    const std::string collectorPath = programDir + "TicketCollector.xml";
    const std::string filled = programDir + "filled.xml";
    fs::copy_file(collectorPath, filled);
    session.answerWith(kelm::bench::callLogAnswer(200, 2000));

    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(filled, collectorPath, fs::copy_options::overwrite_existing);
        service.metering.Initialization();
        collector.lastTicket.reset(); // every call of the answer is new
        state.ResumeTiming();

        service.t_main(scheduler.callLogTimerId);

        if (service.metering.ticketCount() != 2200) {
            state.SkipWithError("the tick did not write 200 tickets after 2000");
            break;
        }
    }
    service.UnInitialization();
}

BENCHMARK(tickWith200NewCallsInto2000Tickets)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
