#pragma once

// Output read back by Python's own csv and json modules, so that a test checks it as a real
// consumer reads it, not by the code that wrote it.

#include <filesystem>
#include <nlohmann/json.hpp>

namespace kelm::test {

// The rows of a CSV file as csv.reader reads them: an array of arrays of texts.
nlohmann::json csvRows(const std::filesystem::path& csv);
// The objects of a JSON-lines file as json.loads reads each line: an array.
nlohmann::json jsonLines(const std::filesystem::path& lines);

} // namespace kelm::test
