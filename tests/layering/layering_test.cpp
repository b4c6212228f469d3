/*
 * Checks the repository's layering rules in two ways. First it runs upwardIncludes and
 * foreignDefinitions over the real source tree and expects both lists to be empty. Then it plants
 * one file at a time in a fresh temporary tree to pin down which spellings and placements each
 * scan must flag. The describe overloads turn any findings into one line each, so a failing
 * expectation prints every offending include or definition at once.
 */
#include "tests/layering/definition_layers.h"
#include "tests/layering/include_layers.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

// Formats each finding as file:line: directive (target), one per line, for the failure message; an
// empty list gives an empty string.
std::string describe(const std::vector<kelm::test::UpwardInclude>& includes)
{
    std::string text;
    for (const auto& i : includes)
        text += i.file + ":" + std::to_string(i.line) + ": " + i.directive + " (" + i.target + ")\n";
    return text;
}

// Same shape for misplaced member bodies, naming the folder whose header declares the class.
std::string describe(const std::vector<kelm::test::ForeignDefinition>& definitions)
{
    std::string text;
    for (const auto& d : definitions)
        text += d.file + ":" + std::to_string(d.line) + ": " + d.member + " (declared in " + d.declaredIn + "/)\n";
    return text;
}

// The arrows point down: platform <- store <- shared <- service, configurator <- tools <- tests, bench;
// a folder's internal/ headers are its own.
TEST(LayeringTest, NoSourceIncludesUpward)
{
    // Scans the real tree rooted at KELM_SOURCE_DIR; any finding fails the test and is listed in
    // full by describe.
    const auto upward = kelm::test::upwardIncludes(KELM_SOURCE_DIR);
    EXPECT_TRUE(upward.empty()) << describe(upward);
}

// Every class has its bodies in the folder that declares it.
TEST(LayeringTest, NoMemberIsDefinedOutsideItsClassFolder)
{
    const auto foreign = kelm::test::foreignDefinitions(KELM_SOURCE_DIR);
    EXPECT_TRUE(foreign.empty()) << describe(foreign);
}

// Each case plants one include and says whether it must be reported, across relative ../ paths,
// spaces around the hash, angle brackets and commented-out lines. For example, in
// shared/soap/x.cpp, "../../service/s.h" resolves beside the file to service/s.h, a higher layer,
// so it counts. In shared/x.cpp, "soapH.h" resolves to no file of the tree and is ignored.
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
    // A fresh tree per case keeps other cases' files out of the count.
    for (const auto& c : cases) {
        kelm::test::TempDir root;
        // Every target header exists, so each include can resolve to a real file; an include that
        // resolves to nothing is never upward.
        for (const char* header : {"platform/p.h", "store/d.h", "store/internal/i.h", "shared/h.h", "service/s.h",
                                   "configurator/c.h", "tests/t.h", "tools/o.h"}) {
            std::filesystem::create_directories((root / header).parent_path());
            kelm::test::writeFile(root / header, "#pragma once\n");
        }
        std::filesystem::create_directories((root / c.file).parent_path());
        kelm::test::writeFile(root / c.file, std::string("// planted\n") + c.include + "\n");
        const auto upward = kelm::test::upwardIncludes(root.path());
        EXPECT_EQ(upward.size(), c.upward ? 1u : 0u) << c.file << ": " << c.include << "\n" << describe(upward);
        // Indexing is guarded so that a wrong count reports once instead of reading past the
        // vector.
        if (c.upward && upward.size() == 1) {
            EXPECT_EQ(upward[0].file, c.file);
            EXPECT_EQ(upward[0].line, 2);
        }
    }
}

// Definitions are written as constructors with initializer lists, destructors, namespace-qualified
// names, trailing const or noexcept, and bodies spread over lines. Calls such as Record::ready(1),
// a ternary, comments and string literals must not count. Neither must a class no header declares
// (Unknown), a file outside the layered folders (scripts/), or shared/soap/, which is still inside
// shared/.
TEST(LayeringTest, AMemberDefinedInAnotherFolderThanItsClassIsFound)
{
    // shared/ declares Record, service/ declares Worker; each case plants one file.
    const struct {
        const char* file;
        const char* code;
        bool foreign;
    } cases[] = {
        {"service/x.cpp", "void Record::OutputXML(const int* calls)\n{\n}", true},
        {"configurator/x.cpp", "bool Record::save() const { return true; }", true},
        {"service/x.cpp", "Record::Record(int v)\n    : value(v)\n{\n}", true},
        {"service/x.cpp", "Record::~Record() = default;", true},
        {"service/x.cpp", "int kelm::Record::size() const noexcept\n{\n    return 0;\n}", true},
        {"shared/x.cpp", "void Worker::run() {}", true},
        {"platform/x.cpp", "void Record::save() {}", true},
        {"shared/soap/x.cpp", "void Record::save() {}", false},
        {"service/x.cpp", "void Worker::run()\n{\n    if (Record::ready(1)) {\n    }\n}", false},
        {"service/x.cpp", "int f(bool b) { return b ? Record::count() : 0; }", false},
        {"service/x.cpp", "void f() { Record::reset(); }", false},
        {"service/x.cpp", "// void Record::save() {}", false},
        {"service/x.cpp", "const char* t = \"Record::save() {}\";", false},
        {"service/x.cpp", "void Unknown::save() {}", false},
        {"tests/x.cpp", "void Record::save() {}", true},
        {"scripts/x.cpp", "void Record::save() {}", false},
    };
    for (const auto& c : cases) {
        kelm::test::TempDir root;
        // shared/h.h declares Record with a base class and final. service/s.h only
        // forward-declares Record, which must not make service/ its folder, as the service/ cases
        // show, and it declares Worker.
        const std::pair<const char*, const char*> declarations[] = {
            {"shared/h.h",
             "#pragma once\nstruct Base {};\nclass Record final : public Base {\npublic:\n    void save();\n};\n"},
            {"service/s.h", "#pragma once\nclass Record;\nclass Worker {\n    void run();\n};\n"},
        };
        for (const auto& [header, text] : declarations) {
            std::filesystem::create_directories((root / header).parent_path());
            kelm::test::writeFile(root / header, text);
        }
        std::filesystem::create_directories((root / c.file).parent_path());
        kelm::test::writeFile(root / c.file, std::string("// planted\n") + c.code + "\n");
        const auto foreign = kelm::test::foreignDefinitions(root.path());
        EXPECT_EQ(foreign.size(), c.foreign ? 1u : 0u) << c.file << ": " << c.code << "\n" << describe(foreign);
        if (c.foreign && foreign.size() == 1) {
            EXPECT_EQ(foreign[0].file, c.file);
            EXPECT_EQ(foreign[0].line, 2);
        }
    }
}

} // namespace
