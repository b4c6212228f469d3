/*
 * Hands a CSV or JSON-lines file to a short Python 3 script run as a child process, which parses
 * it with the standard csv or json module and writes the result as JSON for reading back. csvRows
 * and jsonLines supply only their scripts. runPython owns the temporary directory, the
 * thirty-second wait and the exit check.
 */
#include "tests/tickets/python_readback.h"

#include "tests/support/child_process.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace kelm::test {

namespace {

using namespace std::chrono_literals;

// The script reads argv[1] and writes what it found to argv[2] as JSON in ASCII.
nlohmann::json runPython(const char* script, const std::filesystem::path& input)
{
    TempDir temp("python");
    const auto output = temp / "out.json";
    ChildProcess python(ProcessSpec({"python3", "-c", script, input.string(), output.string()}).stderrTo(temp / "err"));
    const auto status = python.waitFor(30s);
    EXPECT_TRUE(status && status->success()) << readFile(temp / "err");
    // Parsing is told not to throw, so missing or broken output yields a discarded value and the
    // failure shows through the expectation above.
    return nlohmann::json::parse(readFile(output), nullptr, false);
}

} // namespace

nlohmann::json csvRows(const std::filesystem::path& csv)
{
    // strict=True and errors='strict' make malformed quoting or non-UTF-8 bytes fail the run
    // instead of being read around.
    return runPython("import csv, json, sys\n"
                     "with open(sys.argv[1], newline='', encoding='utf-8', errors='strict') as f:\n"
                     "    rows = list(csv.reader(f, strict=True))\n"
                     "json.dump(rows, open(sys.argv[2], 'w'))\n",
                     csv);
}

nlohmann::json jsonLines(const std::filesystem::path& lines)
{
    return runPython("import json, sys\n"
                     "with open(sys.argv[1], encoding='utf-8', errors='strict') as f:\n"
                     "    objects = [json.loads(line) for line in f.read().split('\\n') if line != '']\n"
                     "json.dump(objects, open(sys.argv[2], 'w'))\n",
                     lines);
}

} // namespace kelm::test
