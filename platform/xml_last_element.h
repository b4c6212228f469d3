#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelm::platform {

// Of the last element named elementName in a file of any size, the text of its first child
// element of each of childNames (empty when it has none), as Latin-1 like
// XmlDocument::childText. The file is read as a stream in constant memory, without network
// access, entities or DTDs. Nothing when the file cannot be read, is not a well-formed document
// without a document type declaration, or has no such element.
std::optional<std::vector<std::string>> lastElementTexts(const std::string& path,
                                                         std::string_view elementName,
                                                         const std::vector<std::string>& childNames);

} // namespace kelm::platform
