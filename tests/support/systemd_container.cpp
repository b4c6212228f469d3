/*
 * Boots a systemd container through an external script and drives it. The constructor runs the
 * script's rootfs step, then starts its boot step under a supervisor child and waits for a state
 * file. run, shell and installOffline execute commands inside through the script's exec step,
 * keyed by the systemd pid read from that state file. powerOff ends the supervisor once and caches
 * the outcome, and the destructor calls it. Each step logs to a file in the private work
 * directory, and those logs become the error messages.
 */
#include "tests/support/systemd_container.h"

#include "tests/support/file_text.h"
#include "tests/support/wait_until.h"

#include <csignal>
#include <sstream>
#include <stdexcept>

namespace kelm::test {
namespace {

const std::string kScript = KELM_CONTAINER_SCRIPT;
constexpr auto kRootfsTimeout = std::chrono::seconds(1100); // a first debootstrap waits in line
constexpr auto kBootTimeout = std::chrono::seconds(150);
constexpr auto kPowerOffTimeout = std::chrono::seconds(90); // the script forces it after 40 s

// Returns the value after "name=" on the first line that starts with it, or an empty string when
// no line does. For example, with state "pid=1234\nstate=running", field(state, "pid") gives
// "1234".
std::string field(const std::string& state, const std::string& name)
{
    std::istringstream lines(state);
    std::string line;
    while (std::getline(lines, line))
        if (line.starts_with(name + "="))
            return line.substr(name.size() + 1);
    return {};
}

} // namespace

SystemdContainer::SystemdContainer(const std::filesystem::path& hostDir, const std::filesystem::path& mountPoint)
{
    const auto rootfsLog = work_ / "rootfs.log";
    ChildProcess rootfs(ProcessSpec({kScript, "rootfs"}).outputTo(rootfsLog));
    // The rootfs step must exit successfully within kRootfsTimeout; otherwise its log becomes the
    // exception's message.
    const auto built = rootfs.waitFor(kRootfsTimeout);
    if (!built || !built->success())
        throw std::runtime_error("no root file system for the container:\n" + readFile(rootfsLog));

    // The parent-death signal makes the harness power the container off should this process die
    // before its destructor runs (a crash, a kill at the test's time-out).
    const auto state = work_ / "state";
    const auto bootLog = work_ / "boot.log";
    supervisor_.emplace(ProcessSpec({"setpriv", "--pdeathsig", "TERM", kScript, "boot", hostDir.string(),
                                     state.string(), mountPoint.string()})
                            .outputTo(bootLog));
    // Waiting stops early when the supervisor exits, so a failed boot does not take the whole
    // kBootTimeout. The check that follows tells the two outcomes apart.
    const bool up = waitUntil([&] { return std::filesystem::exists(state) || !supervisor_->running(); }, kBootTimeout,
                              std::chrono::milliseconds(50));
    if (!up || !std::filesystem::exists(state)) {
        // The supervisor is killed here because no destructor runs for an object whose constructor
        // throws, so powerOff would not stop it.
        supervisor_->kill();
        throw std::runtime_error("the container did not boot:\n" + readFile(bootLog));
    }
    const std::string content = readFile(state);
    // std::stoi throws when the state file has no pid line, since field then returns an empty
    // string.
    systemdPid_ = std::stoi(field(content, "pid"));
    bootState_ = field(content, "state");
}

SystemdContainer::~SystemdContainer()
{
    powerOff();
}

SystemdContainer::Result SystemdContainer::run(const std::vector<std::string>& command, std::chrono::seconds timeout)
{
    std::vector<std::string> argv = {kScript, "exec", std::to_string(systemdPid_), "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    // Each command gets its own log, numbered by commands_ (command-1.log, command-2.log, and so
    // on), so earlier outputs stay readable.
    const auto output = work_ / ("command-" + std::to_string(++commands_) + ".log");
    ChildProcess child(ProcessSpec(argv).outputTo(output));
    auto status = child.waitFor(timeout);
    if (!status)
        status = child.kill();
    return {*status, readFile(output)};
}

SystemdContainer::Result SystemdContainer::shell(const std::string& script, std::chrono::seconds timeout)
{
    return run({"/bin/sh", "-c", script}, timeout);
}

SystemdContainer::Result SystemdContainer::installOffline(const std::vector<std::string>& packages)
{
    std::vector<std::string> command = {"env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "install",
                                        "-y",  "--no-install-recommends"};
    command.insert(command.end(), packages.begin(), packages.end());
    return run(command, std::chrono::seconds(300));
}

bool SystemdContainer::powerOff()
{
    // poweredOff_ holds the first outcome, so later calls, including the destructor's, send no
    // second signal.
    if (poweredOff_)
        return *poweredOff_;
    if (!supervisor_)
        return false;
    // SIGTERM asks the script to power the container off. If that takes longer than
    // kPowerOffTimeout the supervisor is killed, and success() of whichever status results decides
    // the return value.
    supervisor_->signal(SIGTERM);
    auto status = supervisor_->waitFor(kPowerOffTimeout);
    if (!status)
        status = supervisor_->kill();
    poweredOff_ = status->success();
    return *poweredOff_;
}

} // namespace kelm::test
