/*
 * Runs tallysvc for integration tests. The constructor copies the service into a fresh program
 * directory under a temporary root, configure writes its settings file, and start launches it
 * under the notify listener. The listener records notify messages and console output into files
 * named after the current run. The remaining methods read those files back: notifications and
 * servicePid read the notify log, output reads the console capture, and trace reads the service's
 * LOG.txt. stop, ended, crash and the PID lookups use the listener or the run files, so they need
 * an earlier start.
 */
#include "tests/service/service_rig.h"

#include "platform/message_box.h"
#include "shared/configuration/configuration_file.h"
#include "tests/support/file_text.h"
#include "tests/support/fresh_program_dir.h"
#include "tests/support/wait_until.h"

#include <algorithm>
#include <csignal>

namespace kelm::test {

namespace {

using namespace std::chrono_literals;

// Turns any error the configuration file would show to the user into a non-fatal gtest failure
// that carries its caption and text.
class NoMessageBox final : public platform::MessageBox {
public:
    void showError(std::string_view caption, std::string_view text) override
    {
        ADD_FAILURE() << caption << ": " << text;
    }
};

} // namespace

// programDir_ is built from root_, so root_ must stay declared before programDir_ in the class to
// be initialised first.
ServiceRig::ServiceRig() : programDir_(root_ / "kelm")
{
    freshProgramDirectory(programDir_, {KELM_PATH_tallysvc});
}

// Stops a still-running service so its process does not outlive the rig; the exit status is
// dropped here.
ServiceRig::~ServiceRig()
{
    if (listener_ && listener_->running())
        stop();
}

void ServiceRig::configure(const ServiceSettings& settings)
{
    NoMessageBox box;
    ConfigurationFile file(programDir_.string() + "/", box);
    Settings values;
    // Loads the current settings first, so every field not overwritten below keeps the value the
    // file or its defaults gave it.
    file.load(values);
    values.zeb.hostName = settings.host;
    values.zeb.adminPassword = settings.password;
    values.zeb.timeout = settings.zebTimeout;
    values.callLog.updateTimer = settings.callLogTimer;
    values.metering.maxTicket = settings.maxTicket;
    auto& trace = values.trace;
    // One level goes to the global, zeb, call-log and network categories alike.
    trace.globalLogLevel = trace.zebLogLevel = trace.calllogLevel = trace.networkLogLevel =
        static_cast<std::uint8_t>(settings.level);
    // As a gtest ASSERT in a void function, a failed save returns from configure only; the calling
    // test goes on unless it checks for fatal failures.
    ASSERT_EQ(file.WriteConfiguration(values), ConfigurationFile::SaveResult::Saved);
}

void ServiceRig::start(bool waitForRunning)
{
    // Incremented before run() is read, so each start writes run1, run2, … files; earlier runs'
    // files stay on disk, and the readers see only the latest run.
    ++runs_;
    const auto run = this->run();
    // The listener logs notify messages to run.notify and forwards signals to its child, the
    // command after "--"; its standard output and error go to run.output.
    listener_.emplace(ProcessSpec({KELM_PATH_notify_listener, "--log", (run.string() + ".notify"), "--forward-signals",
                                   "--timeout", "600", "--", (programDir_ / "tallysvc").string()})
                          .outputTo(run.string() + ".output"));
    if (!waitForRunning)
        return;
    // Polls the notify log for up to 30 s until some message holds READY=1; on a timeout, the
    // run's console output goes into the failure message.
    const bool ready = waitUntil(
        [&] {
            const auto messages = notifications();
            return std::any_of(messages.begin(), messages.end(),
                               [](const std::string& m) { return m.find("READY=1") != std::string::npos; });
        },
        30s);
    ASSERT_TRUE(ready) << readFile(run.string() + ".output");
}

ExitStatus ServiceRig::stop()
{
    listener_->signal(SIGTERM); // forwarded to tallysvc: the stop control
    // If tallysvc has not ended within 60 s, the listener is killed and the status of that kill is
    // returned instead.
    const auto status = listener_->waitFor(60s);
    if (!status)
        return listener_->kill();
    return *status;
}

std::optional<ExitStatus> ServiceRig::ended(std::chrono::milliseconds timeout)
{
    return listener_->waitFor(timeout);
}

pid_t ServiceRig::servicePid() const
{
    // The first "notify" line with a positive sender PID names the process that sent it; -1 while
    // no such line has been logged yet.
    for (const auto& line : readNotifyLog(run().string() + ".notify"))
        if (line.kind == "notify" && line.senderPid > 0)
            return line.senderPid;
    return -1;
}

void ServiceRig::crash()
{
    // Signals only when a PID is known, then gives the listener up to 10 s to see the end; the
    // wait's result is ignored.
    if (const pid_t pid = servicePid(); pid > 0)
        ::kill(pid, SIGKILL);
    listener_->waitFor(10s);
}

void ServiceRig::interrogate()
{
    // The signal goes straight to the service's PID, not through the listener; nothing is sent
    // before the service has notified.
    if (const pid_t pid = servicePid(); pid > 0)
        ::kill(pid, SIGUSR1);
}

bool ServiceRig::running()
{
    // False before the first start as well as after the service has ended.
    return listener_ && listener_->running();
}

std::vector<std::string> ServiceRig::notifications() const
{
    return notifyMessages(readNotifyLog(run().string() + ".notify"));
}

std::string ServiceRig::output() const
{
    return readFile(run().string() + ".output");
}

std::string ServiceRig::trace() const
{
    return readFile(programDir_ / "LOG.txt");
}

::testing::AssertionResult ServiceRig::traced(const std::string& text, std::chrono::milliseconds timeout,
                                              std::size_t from) const
{
    // Re-reads the whole log every 50 ms; a caller can pass an earlier trace().size() as from, to
    // ignore text logged before that point.
    if (waitUntil([&] { return trace().find(text, from) != std::string::npos; }, timeout, 50ms))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << text << "\" in the trace log:\n" << trace();
}

std::size_t ServiceRig::traceCount(const std::string& text) const
{
    const std::string log = trace();
    std::size_t n = 0;
    // The search restarts one byte past each match, so overlapping matches count: "aa" in "aaa"
    // gives 2.
    for (auto p = log.find(text); p != std::string::npos; p = log.find(text, p + 1))
        ++n;
    return n;
}

tools::Audit ServiceRig::audit(const RunningPbx& pbx) const
{
    // Compares the tickets the service wrote in the program directory with the journal file of the
    // simulated PBX.
    return tools::audit(tools::readJournal(pbx.file("journal")), tools::readTickets(programDir_));
}

std::size_t ServiceRig::tickets() const
{
    return tools::readTickets(programDir_).size();
}

} // namespace kelm::test
