/*
 * Finds the last element of elementName in a list file by streaming it through XmlListFile::read,
 * and returns that element's child texts or nothing.
 */
#include "platform/xml_last_element.h"
#include "platform/xml_list_file.h"

namespace kelm::platform {

std::optional<std::vector<std::string>> lastElementTexts(const std::string& path,
                                                         std::string_view elementName,
                                                         const std::vector<std::string>& childNames)
{
    return XmlListFile::read(path, {"", std::string(elementName), childNames}).lastEntry;
}

} // namespace kelm::platform
