/*
 * Fills the service unit template with the program directory. The directory is written once as a
 * unit-file word for ExecStart= and once as quoted text for ReadWritePaths=. Nothing is returned
 * when either form fails or systemd would not take the executable path.
 */
#include "configurator/service_unit_file.h"

#include "platform/unit_file_syntax.h"

namespace kelm {

namespace {

void replaceAll(std::string& text, std::string_view placeholder, std::string_view value)
{
    // The search resumes past the inserted value, so a value that itself contains the placeholder
    // is not replaced again.
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

} // namespace

std::optional<std::string> serviceUnitFile(std::string_view programDirectory)
{
    // Trailing slashes are removed, so "/opt/kelm//" becomes "/opt/kelm"; "/" alone becomes empty,
    // so the template's own '/' after the placeholder is not doubled.
    while (programDirectory.size() > 1 && programDirectory.back() == '/')
        programDirectory.remove_suffix(1);
    if (programDirectory == "/")
        programDirectory = "";
    // ExecStart= reads C escapes, ReadWritePaths= only quotes: each gets the directory its way.
    const auto word = platform::unitFileWord(programDirectory);
    // The quoted form still names the root directory as "/" when the word form is empty.
    const auto quoted = platform::unitFileQuotedText(programDirectory.empty() ? "/" : programDirectory);
    if (!word || !quoted || !platform::systemdTakesExecutablePath(programDirectory))
        return std::nullopt;
    std::string unit(serviceUnitTemplate());
    replaceAll(unit, "@PROGRAM_DIR_IN_QUOTES@", *quoted);
    replaceAll(unit, "@PROGRAM_DIR@", *word);
    return unit;
}

} // namespace kelm
