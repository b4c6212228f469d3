#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelm::test {

// tests/support/fake_systemctl in a directory of its own, with its state files there.
class FakeSystemctl {
public:
    // dir must exist; the fake is copied into it. unitDirectory: where the units are that a
    // daemon-reload loads.
    FakeSystemctl(const std::filesystem::path& dir, const std::filesystem::path& unitDirectory);

    std::string path() const { return (dir_ / "systemctl").string(); }
    // Each call, its arguments space-separated, in order.
    std::vector<std::string> calls() const;
    void clearCalls() const;
    // The environment of the last call, one variable a line, sorted.
    std::string environment() const;
    // What is-active answers ("active", "inactive", ...; "" for no word at all).
    void setState(const std::string& state) const;
    void setStateAfterStart(const std::string& state) const;
    // What show -P LoadState answers for every unit from now on ("" for no word at all).
    void setLoadState(const std::string& state) const;
    // The load state that a daemon-reload gives a unit whose file is there (default "loaded").
    void setLoadStateAfterReload(const std::string& state) const;
    // What show --property=StatusText answers.
    void setStatusText(const std::string& text) const;
    // The verb (e.g. "enable") fails, printing message to standard error, or hangs, from now on.
    void fail(const std::string& verb, const std::string& message = "") const;
    void hang(const std::string& verb) const;

private:
    std::filesystem::path dir_;
};

} // namespace kelm::test
