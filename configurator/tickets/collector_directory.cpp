#include "configurator/tickets/collector_directory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <tuple>

namespace kelm::tickets {

namespace {

// A roll-over takes the service a few milliseconds, once per fetch at most.
constexpr int kAttempts = 100;

bool sameNames(const std::vector<EarlierFile>& a, const std::vector<EarlierFile>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const EarlierFile& x, const EarlierFile& y) { return x.name == y.name; });
}

} // namespace

FileIdentity identityOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {};
    return {st.st_dev, st.st_ino};
}

FileStamp stampOf(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {};
    return {st.st_size, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

CollectorDirectory::CollectorDirectory(std::string directory, std::string base, StepHook betweenSteps)
    : directory_(std::move(directory)), base_(std::move(base)), betweenSteps_(std::move(betweenSteps))
{
}

std::optional<std::vector<EarlierFile>> CollectorDirectory::list(std::string& error) const
{
    auto found = store::listEarlierFiles(directory_, base_);
    if (!found) {
        error = "cannot read the directory " + directory_ + ": " + std::strerror(errno);
        return std::nullopt;
    }
    orderWithinSeconds(*found);
    return found;
}

// Backups and kept-aside files of one second: each kind keeps the order of its numbers, and the
// two are merged by their last write, which a move keeps.
void CollectorDirectory::orderWithinSeconds(std::vector<EarlierFile>& files) const
{
    using Kind = store::CollectorFileName::Kind;
    for (auto first = files.begin(); first != files.end();) {
        const auto end =
            std::find_if(first, files.end(), [&](const EarlierFile& f) { return f.order.stamp != first->order.stamp; });
        const auto keptAside =
            std::find_if(first, end, [](const EarlierFile& f) { return f.order.kind == Kind::KeptAside; });
        if (keptAside != first && keptAside != end) {
            std::vector<std::pair<struct timespec, EarlierFile>> timed;
            for (auto f = first; f != end; ++f) {
                struct stat st {};
                ::lstat((directory_ + f->name).c_str(), &st);
                timed.emplace_back(st.st_mtim, std::move(*f));
            }
            const auto earlier = [](const auto& a, const auto& b) {
                return std::tie(a.first.tv_sec, a.first.tv_nsec) < std::tie(b.first.tv_sec, b.first.tv_nsec);
            };
            const auto middle = timed.begin() + (keptAside - first);
            std::vector<std::pair<struct timespec, EarlierFile>> merged;
            std::merge(std::make_move_iterator(timed.begin()), std::make_move_iterator(middle),
                       std::make_move_iterator(middle), std::make_move_iterator(timed.end()),
                       std::back_inserter(merged), earlier);
            for (auto& [time, file] : merged)
                *first++ = std::move(file);
        }
        first = end;
    }
}

platform::UniqueFd CollectorDirectory::open(const std::string& name, std::string& error) const
{
    // Non-blocking: a FIFO put in place of a file must not stop the reader.
    platform::UniqueFd fd(
        ::open((directory_ + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) {
        const int saved = errno;
        error = name + ": " + (saved == ELOOP ? "a symbolic link, not read" : std::strerror(saved));
        errno = saved;
        return fd;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = name + ": not a regular file, not read";
        errno = EINVAL;
        return {};
    }
    return fd;
}

// The service only ever adds names (a roll-over or a keep-aside moves the collector file to a new
// one) and replaces the collector file whole. So when two listings, one before and one after the
// collector file was opened, show the same earlier files, no move happened in between: the file
// opened and the earlier files listed held every ticket once at the moment of the open.
std::optional<CollectorSnapshot> CollectorDirectory::snapshot(std::string& error) const
{
    const std::string current = store::collectorFileName("", base_);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        auto before = list(error);
        if (!before)
            return std::nullopt;
        if (betweenSteps_)
            betweenSteps_(Moment::Listed);
        CollectorSnapshot snap;
        snap.current = open(current, error);
        if (!snap.current.valid() && errno != ENOENT)
            snap.currentRefused = error;
        if (betweenSteps_)
            betweenSteps_(Moment::Opened);
        auto after = list(error);
        if (!after)
            return std::nullopt;
        if (!sameNames(*before, *after))
            continue;
        snap.earlier = std::move(*after);
        if (snap.current.valid()) {
            snap.currentId = identityOf(snap.current.get());
            struct stat st {};
            if (::fstat(snap.current.get(), &st) == 0 && st.st_nlink > 1)
                snap.currentAlsoNamed =
                    store::otherNameOf(snap.currentId.device, snap.currentId.inode, directory_, snap.earlier);
        }
        error.clear();
        return snap;
    }
    error = "the collector files kept changing while they were listed";
    return std::nullopt;
}

} // namespace kelm::tickets
