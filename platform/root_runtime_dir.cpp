#include "platform/root_runtime_dir.h"

#include "platform/trusted_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kelm::platform {

namespace {

// Only root can change it, and only root can look into it.
bool privateToRoot(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 077) == 0 &&
           !trustedPathProblem(path);
}

} // namespace

RootRuntimeDirectory::RootRuntimeDirectory(std::string loginDirectory, std::string parent, std::string fallbackParent)
{
    if (privateToRoot(loginDirectory)) {
        path_ = std::move(loginDirectory);
        return;
    }
    if (!makePrivate(parent))
        makePrivate(fallbackParent);
}

bool RootRuntimeDirectory::makePrivate(const std::string& parent)
{
    // mkdtemp makes a new 0700 directory: a name someone planted beforehand is never taken over.
    std::string name = parent + "/tallyconf-runtime-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr)
        return false;
    UniqueFd fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() || !privateToRoot(name)) {
        ::rmdir(name.c_str());
        return false;
    }
    path_ = std::move(name);
    created_ = std::move(fd);
    return true;
}

RootRuntimeDirectory::~RootRuntimeDirectory()
{
    if (!created_.valid())
        return;
    // What the toolkit left there (sockets, lock files) goes first, by name in the directory that
    // was opened at its creation, so no link is followed.
    if (DIR* dir = ::fdopendir(::dup(created_.get()))) {
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.emplace_back(entry->d_name);
        ::closedir(dir);
        for (const auto& name : names)
            if (::unlinkat(created_.get(), name.c_str(), 0) != 0)
                ::unlinkat(created_.get(), name.c_str(), AT_REMOVEDIR);
    }
    ::rmdir(path_.c_str());
}

} // namespace kelm::platform
