#include "configurator/service_unit_file.h"

#include "platform/unit_file_syntax.h"

namespace kelm {

std::optional<std::string> serviceUnitFile(std::string_view programDirectory)
{
    while (programDirectory.size() > 1 && programDirectory.back() == '/')
        programDirectory.remove_suffix(1);
    if (programDirectory == "/")
        programDirectory = "";
    const auto directory = platform::unitFileWord(programDirectory);
    if (!directory || !platform::systemdTakesExecutablePath(programDirectory))
        return std::nullopt;
    constexpr std::string_view kPlaceholder = "@PROGRAM_DIR@";
    std::string unit(serviceUnitTemplate());
    for (auto at = unit.find(kPlaceholder); at != std::string::npos;
         at = unit.find(kPlaceholder, at + directory->size()))
        unit.replace(at, kPlaceholder.size(), *directory);
    return unit;
}

} // namespace kelm
