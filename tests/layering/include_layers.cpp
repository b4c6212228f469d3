#include "tests/layering/include_layers.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <regex>

namespace kelm::test {

namespace {

namespace fs = std::filesystem;

// Layer of each layered top folder; a file in any other folder is above all. The test stand-ins
// stand on the programs' code, the tests and the benchmarks on the stand-ins (the benchmarks build
// without the tests).
const std::map<std::string, int> kLayers = {
    {"platform", 0},     {"store", 1}, {"shared", 2}, {"service", 3},
    {"configurator", 3}, {"tools", 4}, {"tests", 5},  {"bench", 5},
};
constexpr int kAboveAll = 6;

bool isSource(const fs::path& path)
{
    static const char* const extensions[] = {".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".ipp", ".inl"};
    const std::string ext = path.extension().string();
    for (const char* e : extensions)
        if (ext == e)
            return true;
    return false;
}

// The top folder of a path relative to the root; nothing for a path outside the root.
std::optional<std::string> topFolder(const fs::path& relative)
{
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    return relative.begin()->string();
}

// Build trees, as .gitignore names them, and hidden folders hold no source of the tree's own.
bool isRead(const std::string& folder)
{
    return !folder.starts_with('.') && folder != "build" && !folder.starts_with("build-");
}

// A header under some folder's internal/ is that folder's: only a file inside the folder reaches it.
bool reaches(const fs::path& file, const fs::path& target)
{
    fs::path owner;
    for (const auto& part : target.parent_path()) {
        if (part == "internal")
            return std::mismatch(owner.begin(), owner.end(), file.begin(), file.end()).first == owner.end();
        owner /= part;
    }
    return true;
}

int layerOf(const std::string& folder)
{
    const auto found = kLayers.find(folder);
    return found == kLayers.end() ? kAboveAll : found->second;
}

// The file an include names, relative to the root, or nothing when no file of the tree is meant.
std::optional<fs::path> resolve(const fs::path& root, const fs::path& includingDir, bool quoted, const fs::path& name)
{
    std::vector<fs::path> candidates;
    if (quoted)
        candidates.push_back(includingDir / name);
    candidates.push_back(root / name);
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error))
            return candidate.lexically_normal().lexically_relative(root);
    }
    return std::nullopt;
}

} // namespace

std::vector<UpwardInclude> upwardIncludes(const fs::path& root)
{
    static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    const fs::path base = root.lexically_normal();
    std::vector<UpwardInclude> found;
    for (const auto& top : fs::directory_iterator(base)) {
        const std::string folder = top.path().filename().string();
        if (!top.is_directory() || !isRead(folder))
            continue;
        const bool layered = kLayers.contains(folder);
        const int layer = layerOf(folder);
        for (const auto& entry : fs::recursive_directory_iterator(top.path())) {
            if (!entry.is_regular_file() || !isSource(entry.path()))
                continue;
            std::ifstream in(entry.path());
            std::string text;
            for (int number = 1; std::getline(in, text); ++number) {
                std::smatch match;
                if (!std::regex_search(text, match, directive))
                    continue;
                const auto target = resolve(base, entry.path().parent_path(), match[1] == "\"", match[2].str());
                if (!target)
                    continue;
                const auto targetFolder = topFolder(*target);
                if (!targetFolder)
                    continue; // outside the tree: not a layer's file
                const int targetLayer = layerOf(*targetFolder);
                const fs::path file = entry.path().lexically_relative(base);
                const bool upward =
                    (layered && (targetLayer > layer || (targetLayer == layer && *targetFolder != folder))) ||
                    !reaches(file, *target);
                if (upward)
                    found.push_back({file.string(), number, match[0].str(), target->string()});
            }
        }
    }
    return found;
}

std::vector<fs::path> layeredSources(const fs::path& root)
{
    std::vector<std::pair<int, std::string>> byLayer;
    for (const auto& [folder, layer] : kLayers)
        byLayer.emplace_back(layer, folder);
    std::sort(byLayer.begin(), byLayer.end());
    const fs::path base = root.lexically_normal();
    std::vector<fs::path> sources;
    for (const auto& [layer, folder] : byLayer) {
        if (!fs::is_directory(base / folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(base / folder))
            if (entry.is_regular_file() && isSource(entry.path()))
                sources.push_back(entry.path().lexically_relative(base));
    }
    return sources;
}

} // namespace kelm::test
