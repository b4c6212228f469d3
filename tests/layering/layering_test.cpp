#include "tests/layering/include_layers.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

std::string describe(const std::vector<kelm::test::UpwardInclude>& includes)
{
    std::string text;
    for (const auto& i : includes)
        text += i.file + ":" + std::to_string(i.line) + ": " + i.directive + " (" + i.target + ")\n";
    return text;
}

// The arrows point down: platform <- store <- shared <- service, configurator <- tools <- tests, bench;
// a folder's internal/ headers are its own.
TEST(LayeringTest, NoSourceIncludesUpward)
{
    const auto upward = kelm::test::upwardIncludes(KELM_SOURCE_DIR);
    EXPECT_TRUE(upward.empty()) << describe(upward);
}

TEST(LayeringTest, AnIncludeIsUpwardWhateverItsSpelling)
{
    const struct {
        const char* file;
        const char* include;
        bool upward;
    } cases[] = {
        {"shared/x.cpp", "#include \"service/s.h\"", true},
        {"platform/x.h", "#include \"shared/h.h\"", true},
        {"shared/x.cpp", "#include \"../service/s.h\"", true},
        {"shared/soap/x.cpp", "  #  include \"../../service/s.h\"", true},
        {"shared/x.cpp", "#include <service/s.h>", true},
        {"service/x.cpp", "#include \"configurator/c.h\"", true},
        {"configurator/x.cpp", "#include \"../service/s.h\"", true},
        {"platform/x.cpp", "#include \"tests/t.h\"", true},
        {"service/x.cpp", "#include \"shared/h.h\"", false},
        {"service/x.cpp", "#include \"../platform/p.h\"", false},
        {"service/x.cpp", "#include \"s.h\"", false},
        {"shared/soap/x.cpp", "#include \"../h.h\"", false},
        {"shared/x.cpp", "#include \"soapH.h\"", false},
        {"shared/x.cpp", "#include <string>", false},
        {"shared/x.cpp", "// #include \"service/s.h\"", false},
        {"tests/x.cpp", "#include \"service/s.h\"", false},
        // The store between platform/ and shared/, and its internal headers.
        {"store/x.cpp", "#include \"shared/h.h\"", true},
        {"store/x.cpp", "#include \"../service/s.h\"", true},
        {"store/internal/x.h", "#include <configurator/c.h>", true},
        {"platform/x.cpp", "#include \"store/d.h\"", true},
        {"shared/x.cpp", "#include \"store/internal/i.h\"", true},
        {"service/x.cpp", "#include \"../store/internal/i.h\"", true},
        {"tests/store/x.cpp", "#include \"store/internal/i.h\"", true},
        {"bench/x.cpp", "#include <store/internal/i.h>", true},
        {"store/x.cpp", "#include \"platform/p.h\"", false},
        {"shared/x.cpp", "#include \"store/d.h\"", false},
        {"tests/x.cpp", "#include \"store/d.h\"", false},
        {"store/x.cpp", "#include \"internal/i.h\"", false},
        {"store/internal/x.cpp", "#include \"i.h\"", false},
        {"tests/x.cpp", "#include \"tools/o.h\"", false},
        // The stand-ins stand below the tests and the benchmarks, which build without each other.
        {"bench/service/x.cpp", "#include \"../../tests/t.h\"", true},
        {"tools/x.cpp", "#include \"tests/t.h\"", true},
        {"bench/x.cpp", "#include \"tools/o.h\"", false},
    };
    for (const auto& c : cases) {
        kelm::test::TempDir root;
        for (const char* header : {"platform/p.h", "store/d.h", "store/internal/i.h", "shared/h.h", "service/s.h",
                                   "configurator/c.h", "tests/t.h", "tools/o.h"}) {
            std::filesystem::create_directories((root / header).parent_path());
            kelm::test::writeFile(root / header, "#pragma once\n");
        }
        std::filesystem::create_directories((root / c.file).parent_path());
        kelm::test::writeFile(root / c.file, std::string("// planted\n") + c.include + "\n");
        const auto upward = kelm::test::upwardIncludes(root.path());
        EXPECT_EQ(upward.size(), c.upward ? 1u : 0u) << c.file << ": " << c.include << "\n" << describe(upward);
        if (c.upward && upward.size() == 1) {
            EXPECT_EQ(upward[0].file, c.file);
            EXPECT_EQ(upward[0].line, 2);
        }
    }
}

} // namespace
