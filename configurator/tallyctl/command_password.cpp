// tallyctl password: the PBX administrator password (or the proxy's) from the terminal without
// echo, or from standard input; never from the command line, never printed.
#include "configurator/setting_input.h"
#include "configurator/tallyctl/commands.h"
#include "configurator/tallyctl/settings_file.h"
#include "configurator/tallyctl/terminal.h"

#include <cstring>

namespace kelm::tallyctl {

namespace {

// A password's bytes gone from memory once it is no longer needed.
class WipedText {
public:
    // Takes ownership of the read text; the destructor zeroes its bytes with explicit_bzero, and
    // copies are deleted so each held text has a single owner that wipes it.
    explicit WipedText(std::optional<std::string> text) : text_(std::move(text)) {}
    ~WipedText()
    {
        if (text_)
            ::explicit_bzero(text_->data(), text_->size());
    }
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    const std::optional<std::string>& get() const { return text_; }

private:
    std::optional<std::string> text_;
};

} // namespace

int runPassword(const Command& command, const Context& context, const Arguments& arguments)
{
    const bool proxy = arguments.has("--proxy");
    const std::string what = proxy ? "proxy password" : "password";
    const WipedText given(readLine("New " + what + ": ", true));
    if (!given.get()) {
        tell(command, "no " + what + " was given: standard input ended. Nothing was saved.");
        return kFailed;
    }
    // Confirmation is asked only on a terminal; piped input is read once.
    if (inputIsTerminal()) {
        const WipedText again(readLine("The same " + what + " again: ", true));
        // Compares the two optionals by value: the texts must match, and a second read that ended
        // with no text differs from the first.
        if (again.get() != given.get()) {
            tell(command, "the two " + what + "s differ. Nothing was saved.");
            return kFailed;
        }
    }
    auto taken = proxy ? takeProxyPassword(*given.get()) : takePassword(*given.get());
    // The accepted bytes are moved into a WipedText, so they are wiped on every return below.
    const WipedText bytes(std::move(taken.bytes));
    if (taken.refusal) {
        tell(command, *taken.refusal);
        return kFailed;
    }
    // A cut password is still saved, with a notice of how much was kept.
    if (taken.cut)
        tell(command, "Only the first " + std::to_string(kPasswordCharacters) + " characters of the " + what +
                          " are saved.");
    SettingsFile file(context);
    // The file is loaded only after the password has been accepted, so a refused password never
    // touches it.
    if (!file.loaded(command))
        return kFailed;
    if (proxy)
        file.record.settings.proxy.password = *bytes.get();
    else
        file.record.settings.zeb.adminPassword = *bytes.get();
    return file.save(command);
}

} // namespace kelm::tallyctl
