#pragma once

// A call-log answer as the SOAP layer hands it to the session client after decoding, built in
// memory from a list of calls, for the tests of the call-log reader without a PBX.

#include "shared/call_log_entries.h"
#include "soapH.h"

#include <deque>
#include <string>
#include <vector>

namespace kelm::test {

class DecodedCallLog {
public:
    // Status code 0, total and content from the calls (every text present, possibly empty).
    explicit DecodedCallLog(const std::vector<CallLogEntry>& calls)
    {
        status_.code = 0;
        result_.status = &status_;
        result_.total = static_cast<int>(calls.size());
        for (const CallLogEntry& call : calls) {
            kelm2__LocalCallLogElt& element = elements_.emplace_back();
            if (call.id) {
                kelm2__ItemId& id = ids_.emplace_back();
                id.timeId = call.id->timeId;
                id.diffId = call.id->diffId;
                element.itemId = &id;
            }
            element.dirNumber = &texts_.emplace_back(call.texts.dirNumber);
            element.corrNumber = &texts_.emplace_back(call.texts.corrNumber);
            element.initialDest = &texts_.emplace_back(call.texts.initialDest);
            element.dateOfBegin = &texts_.emplace_back(call.texts.dateOfBegin);
            element.dateOfEnd = &texts_.emplace_back(call.texts.dateOfEnd);
            pointers_.push_back(&element);
        }
        content_.__ptr = pointers_.data();
        content_.__size = static_cast<int>(pointers_.size());
        result_.content = &content_;
        slot_ = &result_;
    }
    DecodedCallLog(const DecodedCallLog&) = delete;
    DecodedCallLog& operator=(const DecodedCallLog&) = delete;

    kelm2__LocalCallLogResult& result() { return result_; }
    kelm2ArrayOfLocalCallLogElt& content() { return content_; }
    // The caller's result slot, as CKelmZebObject::ZebGetCalllog fills it.
    kelm2__LocalCallLogResult* const* slot() const { return &slot_; }
    kelm2__LocalCallLogResult* pointer() { return slot_; }

private:
    kelm2__VroStatus status_;
    std::deque<kelm2__ItemId> ids_;
    std::deque<std::string> texts_;
    std::deque<kelm2__LocalCallLogElt> elements_;
    std::vector<kelm2__LocalCallLogElt*> pointers_;
    kelm2ArrayOfLocalCallLogElt content_;
    kelm2__LocalCallLogResult result_;
    kelm2__LocalCallLogResult* slot_ = nullptr;
};

} // namespace kelm::test
