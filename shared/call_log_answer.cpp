/*
 * Decodes a PBX call-log answer into a CallLog, all or nothing: the total picks the shape, and
 * entries are kept only when every one of the total elements is present, their texts passed
 * through the document store's normalisation.
 */
#include "shared/call_log_answer.h"

#include "soapH.h"
#include "store/xml_document.h"

namespace kelm {

namespace {

std::string stored(const std::string* text)
{
    return text ? store::XmlDocument::storedText(*text) : std::string();
}

} // namespace

CallLog readCallLog(const kelm2__LocalCallLogResult& result)
{
    CallLog log;
    const int total = result.total;
    if (total <= 0)
        return log;
    if (total > kCallLogItems) {
        log.shape = CallLog::Shape::TooMany;
        return log;
    }
    const kelm2ArrayOfLocalCallLogElt* content = result.content;
    log.shape = CallLog::Shape::Short;
    // From here every early return leaves Short with no entries, and a null element met midway
    // clears those already built.
    if (content == nullptr || content->__ptr == nullptr || content->__size < total)
        return log;
    log.entries.reserve(static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) {
        const kelm2__LocalCallLogElt* e = content->__ptr[i];
        if (e == nullptr) {
            log.entries.clear();
            return log;
        }
        CallLogEntry& entry = log.entries.emplace_back();
        // Without an itemId the entry's id stays absent.
        if (e->itemId != nullptr)
            entry.id = CallId{e->itemId->timeId, e->itemId->diffId};
        entry.texts = {stored(e->dirNumber), stored(e->initialDest), stored(e->corrNumber), stored(e->dateOfBegin),
                       stored(e->dateOfEnd)};
    }
    log.shape = CallLog::Shape::Entries;
    return log;
}

} // namespace kelm
