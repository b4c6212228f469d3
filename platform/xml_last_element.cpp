#include "platform/xml_last_element.h"
#include "platform/xml_text.h"

#include <fcntl.h>
#include <libxml/xmlreader.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelm::platform {

namespace {

using xml_text::qualifiedName;

// The texts of the wanted children of one element, expanded by the reader.
std::vector<std::string> childTexts(const xmlNode* element, const std::vector<std::string>& childNames)
{
    std::vector<std::string> texts(childNames.size());
    std::vector<bool> found(childNames.size(), false);
    for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const std::string name = qualifiedName(child);
        for (std::size_t i = 0; i < childNames.size(); ++i) {
            if (found[i] || childNames[i] != name)
                continue;
            found[i] = true;
            if (xmlChar* content = xmlNodeGetContent(child)) {
                texts[i] = xml_text::utf8ToLatin1(content);
                xmlFree(content);
            }
        }
    }
    return texts;
}

} // namespace

std::optional<std::vector<std::string>> lastElementTexts(const std::string& path,
                                                         std::string_view elementName,
                                                         const std::vector<std::string>& childNames)
{
    xml_text::initLibrary();
    // O_NONBLOCK: a FIFO or device under the name must not hold up the start.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }

    const xml_text::QuietErrors quiet;
    // No NOENT, DTDLOAD, XINCLUDE or HUGE, as for a whole document.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlTextReaderPtr reader = xmlReaderForFd(fd, path.c_str(), nullptr, options);
    std::optional<std::vector<std::string>> last;
    bool ok = reader != nullptr;
    if (ok)
        xmlTextReaderSetStructuredErrorHandler(reader, xml_text::ignoreError, nullptr);
    int step = ok ? xmlTextReaderRead(reader) : -1;
    for (; ok && step == 1; step = xmlTextReaderRead(reader)) {
        const int type = xmlTextReaderNodeType(reader);
        // A collector file never has one; refusing it keeps out entities altogether.
        if (type == XML_READER_TYPE_DOCUMENT_TYPE) {
            ok = false;
        } else if (type == XML_READER_TYPE_ELEMENT) {
            const xmlChar* name = xmlTextReaderConstName(reader);
            if (name == nullptr || elementName != reinterpret_cast<const char*>(name))
                continue;
            // The element alone is built, and freed again as the reader moves on.
            const xmlNode* element = xmlTextReaderExpand(reader);
            if (element == nullptr)
                ok = false;
            else
                last = childTexts(element, childNames);
        }
    }
    ok = ok && step == 0; // -1: not well-formed
    if (reader != nullptr)
        xmlFreeTextReader(reader);
    ::close(fd);
    return ok ? last : std::nullopt;
}

} // namespace kelm::platform
