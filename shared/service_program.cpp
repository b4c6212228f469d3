#include "shared/service_program.h"

#include "platform/trusted_path.h"

#include <cerrno>
#include <sys/stat.h>

namespace kelm {

std::optional<std::string> serviceProgramProblem(const std::string& programDirectory)
{
    // The directory on its own first: as the program's parent it could pass with the sticky bit,
    // which still lets others add files of their own beside the program.
    if (auto problem = platform::trustedPathProblem(programDirectory))
        return problem;
    std::string program = programDirectory;
    if (program.empty() || program.back() != '/')
        program += '/';
    program.append(kServiceProgram);
    // Missing from a directory that only root can change, it can come there only from root.
    struct stat st {};
    if (::lstat(program.c_str(), &st) != 0 && errno == ENOENT)
        return std::nullopt;
    return platform::trustedPathProblem(program);
}

} // namespace kelm
