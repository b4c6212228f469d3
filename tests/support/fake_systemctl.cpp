/*
 * Implements FakeSystemctl as a set of files in dir_. The constructor copies the fake program
 * there and records the unit directory beside it. Every other method reads or writes one file
 * there that the fake program uses.
 */
#include "tests/support/fake_systemctl.h"

#include "tests/support/file_text.h"

#include <sstream>

namespace kelm::test {

FakeSystemctl::FakeSystemctl(const std::filesystem::path& dir, const std::filesystem::path& unitDirectory) : dir_(dir)
{
    std::filesystem::copy_file(KELM_FAKE_SYSTEMCTL, dir_ / "systemctl");
    writeFile(dir_ / "unit-directory", unitDirectory.string());
}

std::vector<std::string> FakeSystemctl::calls() const
{
    std::vector<std::string> lines;
    std::istringstream text(readFile(dir_ / "calls"));
    // When the calls file is missing or empty, readFile yields no text and the result has no
    // lines.
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

std::string FakeSystemctl::environment() const
{
    return readFile(dir_ / "environment");
}

void FakeSystemctl::clearCalls() const
{
    std::filesystem::remove(dir_ / "calls");
}

void FakeSystemctl::setState(const std::string& state) const
{
    // Only an empty state is written without a trailing newline, so the file is then empty.
    writeFile(dir_ / "state", state.empty() ? state : state + "\n");
}

void FakeSystemctl::setStateAfterStart(const std::string& state) const
{
    writeFile(dir_ / "state-after-start", state + "\n");
}

void FakeSystemctl::setLoadState(const std::string& state) const
{
    writeFile(dir_ / "loadstate", state + "\n");
}

void FakeSystemctl::setStatusText(const std::string& text) const
{
    writeFile(dir_ / "status-text", text + "\n");
}

void FakeSystemctl::setLoadStateAfterReload(const std::string& state) const
{
    writeFile(dir_ / "loadstate-after-reload", state + "\n");
}

void FakeSystemctl::fail(const std::string& verb, const std::string& message) const
{
    // An empty message also leaves the file empty; any other message gets a newline.
    writeFile(dir_ / ("fail-" + verb), message.empty() ? message : message + "\n");
}

void FakeSystemctl::hang(const std::string& verb) const
{
    // The file is written empty, so only its presence can carry the setting.
    writeFile(dir_ / ("hang-" + verb), "");
}

} // namespace kelm::test
