// tallyctl's bash completion in bash itself, against the program's own table of commands and the
// keys that tallyctl set takes: a command or key added to one and not the other fails here.
#include "configurator/setting_input.h"
#include "configurator/tallyctl/command.h"
#include "shared/configuration/configuration_settings.h"
#include "tests/support/temp_dir.h"
#include "tests/tallyctl/tallyctl_run.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>

namespace kelm::test {
namespace {

// Runs the shipped completion function in a non-interactive bash, with no rc files, from a
// throw-away directory, and returns what it offered.
class CompletionTest : public TempDirTest {
protected:
    // What the completion offers for the command line words, the last one being completed.
    std::vector<std::string> complete(const std::vector<std::string>& words) const
    {
        // The completion script arrives as $0, so its path is never quoted into the script. Each
        // word is put between single quotes, so a word must not hold one.
        std::string script = "source \"$0\"; COMP_WORDS=(";
        for (const auto& word : words)
            script += " '" + word + "'";
        // COMP_CWORD is set to the last index, which makes the last word the one being completed.
        // COMPREPLY is printed one entry per line.
        script += " ); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tallyctl; printf '%s\\n' \"${COMPREPLY[@]}\"";
        const auto run = runProgram(dir(), {"/bin/bash", "--norc", "-c", script, KELM_TALLYCTL_COMPLETION});
        EXPECT_EQ(run.status, exitedWith(0)) << run.err;
        EXPECT_EQ(run.err, "");
        std::vector<std::string> offered;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                offered.push_back(line);
        // Sorted, and empty lines dropped, so the comparison does not hang on the order bash
        // produced.
        std::sort(offered.begin(), offered.end());
        return offered;
    }
};

std::vector<std::string> sorted(std::vector<std::string> words)
{
    std::sort(words.begin(), words.end());
    return words;
}

TEST_F(CompletionTest, OffersTheProgramsCommandsAndEachCommandsOptions)
{
    // The top-level options sit beside the command names taken from tallyctl::commands().
    std::vector<std::string> names = {"--help", "--version"};
    for (const auto& command : tallyctl::commands()) {
        names.emplace_back(command.name);
        // Every command offers --help besides the options in its table entry.
        std::vector<std::string> options = {"--help"};
        for (const auto& option : command.options)
            options.emplace_back(option.name);
        EXPECT_EQ(complete({"tallyctl", std::string(command.name), "--"}), sorted(options)) << command.name;
    }
    EXPECT_EQ(complete({"tallyctl", ""}), sorted(names));
    EXPECT_EQ(complete({"tallyctl", "st"}), (std::vector<std::string>{"start", "status", "stop"}));
}

TEST_F(CompletionTest, SetOffersTheKeysItTakesAndNoPassword)
{
    std::vector<std::string> keys;
    // Secret settings and keys containing a space are left out. Each key is offered with its '='
    // so the value follows at once.
    for (const auto& setting : configurationSettings())
        if (!secretSetting(setting.key) && setting.key.find(' ') == std::string_view::npos)
            keys.push_back(std::string(setting.key) + "=");
    EXPECT_EQ(complete({"tallyctl", "set", ""}), sorted(keys));
    // A KEY=VALUE already typed does not stop completion of the last word, and the prefix PROXY_U
    // yields one key only.
    EXPECT_EQ(complete({"tallyctl", "set", "ZEB_TIMEOUT=5", "PROXY_U"}), std::vector<std::string>{"PROXY_USER_NAME="});
    EXPECT_TRUE(complete({"tallyctl", "show", ""}).empty());
}

} // namespace
} // namespace kelm::test
