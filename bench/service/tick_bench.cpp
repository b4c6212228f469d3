// One call-log tick of the service, in milliseconds, with the collector's size as the argument:
// 200 new calls fetched and decoded, appended to a collector file of N tickets, and the file saved
// durably (temporary file, fsync, rename). The tick is the scheduler's own; the answer comes from
// memory, the save goes to a real file system. Beside it the floor under any whole-file replace:
// a bare kernel copy of a file of that size into a new file, and its fsync.

#include "bench/call_log_answer.h"
#include "bench/collector_file.h"
#include "platform/message_box.h"
#include "service/kelm_metering.h"
#include "service/metering_scheduler.h"
#include "shared/configuration/configuration_file.h"
#include "tools/in_memory_transport/in_memory_transport.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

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
        // Not = "S": GCC 12 at -O3 takes that assignment for an overlapping copy (-Wrestrict).
        zeb_.sessionId.assign(1, 'S');
        return 1;
    }
    int ZebGetCalllog(std::vector<kelm::CallLogEntry>& callLog) override
    {
        transport_.setAnswer(answer_.data(), answer_.size());
        return zeb_.ZebGetCalllog(callLog);
    }
    void ZebLogout() override {}

private:
    kelm::CKelmZebObject& zeb_;
    kelm::tools::InMemoryTransport transport_;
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

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeAll(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

void syncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The peak resident memory of the process so far; run one size per process to read it per size.
void reportPeakMemory(benchmark::State& state)
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void tick(benchmark::State& state)
{
    const long tickets = state.range(0);
    const ScratchDirectory dir;
    const std::string programDir = dir.programDirectory();
    // No roll-over inside the measurement.
    NoMessageBox box;
    {
        kelm::ConfigurationFile file(programDir, box);
        kelm::Settings settings;
        file.load(settings);
        settings.metering.maxTicket = 1000000;
        if (file.WriteConfiguration(settings) != kelm::ConfigurationFile::SaveResult::Saved) {
            state.SkipWithError("KELM.conf could not be written");
            return;
        }
    }
    kelm::CKelmDebugLog log(programDir);
    kelm::CKelmService service(programDir, log, box);
    kelm::CKelmMetering metering(service.settings.metering, log, programDir);
    InMemorySession session(service.zeb);
    kelm::MeteringScheduler scheduler(
        service, metering, session, [](std::string_view, std::int32_t) { return 1; }, std::make_unique<ManualTimers>());

    scheduler.StartKelmService();
    scheduler.t_main(scheduler.probeTimerId); // the PBX answers: call-log ticks fetch from now on
    // The file the service itself writes for the first 2000 calls is the one the benchmark
    // writes out for any size.
    for (long batch = 0; batch < 10; ++batch) {
        session.answerWith(kelm::bench::callLogAnswer(200, batch * 200));
        scheduler.t_main(scheduler.callLogTimerId);
    }
    const std::string collectorPath = programDir + "TicketCollector.xml";
    if (readAll(collectorPath) != kelm::bench::collectorFile(2000)) {
        state.SkipWithError("the service writes other bytes than the benchmark's collector file");
        return;
    }
    const std::string filled = programDir + "filled.xml";
    writeAll(filled, kelm::bench::collectorFile(tickets));
    session.answerWith(kelm::bench::callLogAnswer(200, tickets));

    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(filled, collectorPath, fs::copy_options::overwrite_existing);
        // On disk, as the last save left it: its bytes are not the tick's to write back.
        syncFile(collectorPath);
        metering.Initialization();
        metering.lastTicket.reset(); // every call of the answer is new
        state.ResumeTiming();

        scheduler.t_main(scheduler.callLogTimerId);

        if (metering.ticketCount() != static_cast<std::uint32_t>(tickets + 200)) {
            state.SkipWithError("the tick did not write 200 tickets");
            break;
        }
    }
    scheduler.UnInitialization();
    reportPeakMemory(state);
}

// A collector file of N tickets copied by the kernel into a new file, and the copy synced.
void copyFloor(benchmark::State& state)
{
    const ScratchDirectory dir;
    const std::string from = dir.programDirectory() + "TicketCollector.xml";
    const std::string to = dir.programDirectory() + "copy.xml";
    writeAll(from, kelm::bench::collectorFile(state.range(0)));
    syncFile(from);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(to);
        state.ResumeTiming();

        const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        bool ok = in >= 0 && out >= 0;
        for (ssize_t n = 1; ok && n > 0;) {
            n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            ok = n >= 0;
        }
        ok = ok && ::fsync(out) == 0;
        ::close(in);
        ::close(out);
        if (!ok) {
            state.SkipWithError("the kernel copy failed");
            break;
        }
    }
    reportPeakMemory(state);
}

BENCHMARK(tick)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(copyFloor)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
