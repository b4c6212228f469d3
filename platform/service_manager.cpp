#include "platform/service_manager.h"

#include "platform/durable_file.h"
#include "platform/run_command.h"
#include "platform/unit_file_syntax.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kelm::platform {

namespace {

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

// A state word of systemctl is-active, as opposed to an error message or nothing.
bool isStateWord(std::string_view word)
{
    if (word.empty())
        return false;
    for (const char c : word)
        if (!(c >= 'a' && c <= 'z') && c != '-')
            return false;
    return true;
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
    Answer answer{result.succeeded(), result.output.substr(0, result.output.find('\n'))};
    return answer;
}

std::optional<bool> ServiceManager::registered(const std::string& unit) const
{
    if (exists(unitPath(unit)))
        return true;
    const auto loadState = systemctl({"show", "--property=LoadState", "--value", unit});
    if (!loadState.succeeded || loadState.firstLine.empty())
        return std::nullopt;
    return loadState.firstLine != "not-found";
}

bool ServiceManager::create(const std::string& unit, std::string_view unitFile) const
{
    const std::string path = unitPath(unit);
    if (DurableFile().createNew(path, unitFile) != DurableFile::CreateResult::Created)
        return false;
    if (systemctl({"daemon-reload"}).succeeded && systemctl({"enable", "--quiet", unit}).succeeded)
        return true;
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
    return DurableFile().replace(descriptionPath(unit), dropIn) && systemctl({"daemon-reload"}).succeeded;
}

ServiceManager::State ServiceManager::state(const std::string& unit) const
{
    // is-active exits non-zero for every state but "active"; the word it prints is the answer.
    const auto answer = systemctl({"is-active", unit});
    if (answer.firstLine == "active")
        return State::Running;
    return isStateWord(answer.firstLine) ? State::NotRunning : State::Unknown;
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
