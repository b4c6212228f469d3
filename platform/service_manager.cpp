#include "platform/service_manager.h"

#include "platform/durable_file.h"
#include "platform/run_command.h"
#include "platform/unit_file_syntax.h"
#include "platform/utf8.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kelm::platform {

namespace {

// Unit files and drop-ins are read by everyone, as systemd's own.
constexpr mode_t kUnitFileMode = 0644;

bool isDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A state word of systemctl (is-active, show -P LoadState), as opposed to an error message or
// nothing.
bool isStateWord(std::string_view word)
{
    if (word.empty())
        return false;
    for (const char c : word)
        if (!(c >= 'a' && c <= 'z') && c != '-')
            return false;
    return true;
}

std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// Why a command gave no usable answer, short enough for one line of the window.
std::string whyNoAnswer(const CommandResult& result, std::chrono::milliseconds timeout)
{
    constexpr std::size_t kQuoted = 80;
    if (result.timedOut)
        return "systemctl did not answer within " + (timeout.count() % 1000 == 0
                                                         ? std::to_string(timeout.count() / 1000) + " s"
                                                         : std::to_string(timeout.count()) + " ms");
    if (!result.exitCode)
        return "systemctl could not be run";
    if (const auto error = firstLine(result.errorOutput); !error.empty())
        return "systemctl: " + printableText(error, kQuoted);
    const auto status = *result.exitCode == 0 ? "" : ", exit status " + std::to_string(*result.exitCode);
    if (const auto output = firstLine(result.output); !output.empty())
        return "systemctl answered \"" + printableText(output, kQuoted) + "\"" + status;
    return "systemctl printed nothing" + status;
}

void tell(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
}

} // namespace

ServiceManager::ServiceManager(std::string systemctl, std::string unitDirectory, std::string systemdRunDirectory,
                               bool root, std::chrono::milliseconds commandTimeout)
    : systemctl_(std::move(systemctl)), unitDirectory_(std::move(unitDirectory)),
      systemdRunDirectory_(std::move(systemdRunDirectory)), root_(root), commandTimeout_(commandTimeout)
{
}

ServiceManager::Access ServiceManager::access() const
{
    if (!root_)
        return Access::NotRoot;
    return isDirectory(systemdRunDirectory_) ? Access::Granted : Access::NoServiceManager;
}

ServiceManager::Answer ServiceManager::systemctl(std::initializer_list<std::string_view> arguments) const
{
    // Never a password prompt or a pager: nobody is there to answer them.
    std::vector<std::string> argv{systemctl_, "--no-ask-password", "--no-pager"};
    for (const auto argument : arguments)
        argv.emplace_back(argument);
    const auto result = runCommand(argv, commandTimeout_);
    return Answer{result.succeeded(), firstLine(result.output), whyNoAnswer(result, commandTimeout_)};
}

std::optional<bool> ServiceManager::registered(const std::string& unit, std::string* why) const
{
    if (exists(unitPath(unit)))
        return true;
    const auto loadState = systemctl({"show", "--property=LoadState", "--value", unit});
    if (!loadState.succeeded || !isStateWord(loadState.firstLine)) {
        tell(why, loadState.why);
        return std::nullopt;
    }
    return loadState.firstLine != "not-found";
}

bool ServiceManager::create(const std::string& unit, std::string_view unitFile, std::string* why) const
{
    const std::string path = unitPath(unit);
    if (DurableFile(kUnitFileMode).createNew(path, unitFile) != DurableFile::CreateResult::Created) {
        tell(why, "the unit file could not be written");
        return false;
    }
    // systemd takes a unit that it cannot run (its fault is only in the journal), and enable
    // does not look: its load state says whether the unit is usable.
    const auto reload = systemctl({"daemon-reload"});
    const auto loadState = reload.succeeded ? systemctl({"show", "--property=LoadState", "--value", unit}) : reload;
    const bool loaded = loadState.succeeded && loadState.firstLine == "loaded";
    if (loaded) {
        const auto enable = systemctl({"enable", "--quiet", unit});
        if (enable.succeeded)
            return true;
        tell(why, enable.why);
    } else if (loadState.succeeded && isStateWord(loadState.firstLine)) {
        tell(why, "systemd did not load it: " + loadState.firstLine);
    } else {
        tell(why, loadState.why);
    }
    // A unit that is not enabled would pass for registered from now on and never start at boot.
    ::unlink(path.c_str());
    systemctl({"daemon-reload"});
    return false;
}

bool ServiceManager::setDescription(const std::string& unit, std::string_view description) const
{
    const auto word = unitFileWord(std::string("SERVICE_DESCRIPTION=").append(description));
    if (!word)
        return false;
    const std::string directory = unitPath(unit) + ".d";
    if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    const std::string dropIn =
        "# Written by tallyconf when it registered the service.\n[Service]\nEnvironment=" + *word + "\n";
    return DurableFile(kUnitFileMode).replace(descriptionPath(unit), dropIn) && systemctl({"daemon-reload"}).succeeded;
}

ServiceManager::State ServiceManager::state(const std::string& unit, std::string* why) const
{
    // is-active exits non-zero for every state but "active"; the word it prints is the answer.
    const auto answer = systemctl({"is-active", unit});
    if (answer.firstLine == "active")
        return State::Running;
    if (isStateWord(answer.firstLine))
        return State::NotRunning;
    tell(why, answer.why);
    return State::Unknown;
}

std::optional<std::string> ServiceManager::statusText(const std::string& unit, std::string* why) const
{
    const auto answer = systemctl({"show", "--property=StatusText", "--value", unit});
    if (!answer.succeeded) {
        tell(why, answer.why);
        return std::nullopt;
    }
    return answer.firstLine;
}

void ServiceManager::start(const std::string& unit) const
{
    systemctl({"start", "--no-block", unit});
}

void ServiceManager::stop(const std::string& unit) const
{
    systemctl({"stop", "--no-block", unit});
}

} // namespace kelm::platform
