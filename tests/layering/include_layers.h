#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelm::test {

// An #include whose file lies in a layer above the including file's, in a folder beside it
// (service/ and configurator/ know nothing of each other), or in another folder's internal/: the
// headers under a folder's internal/ are that folder's own, out of reach of every other folder as
// a layer above is.
struct UpwardInclude {
    std::string file; // the including file, relative to the root
    int line = 0;
    std::string directive; // the include as written
    std::string target;    // the included file, relative to the root
};

// Every upward include of the sources under root: platform/ may include only itself, store/ also
// platform/, shared/ also store/, service/ and configurator/ also shared/, tools/ also both of
// them, tests/ and bench/ also tools/ (but not each other). A folder's internal/ headers are for
// the files inside that folder only. Build trees (build/, build-*) and hidden folders are not read.
// An include is resolved as the compiler does with the repository root as include path: "..."
// first beside the including file, then from the root; <...> from the root. What resolves to no
// file of the tree (system or generated headers) is not a layer's.
std::vector<UpwardInclude> upwardIncludes(const std::filesystem::path& root);

// Every source file under root's layered folders, relative to the root, lowest layer first.
std::vector<std::filesystem::path> layeredSources(const std::filesystem::path& root);

} // namespace kelm::test
