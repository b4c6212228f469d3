#pragma once

#include "shared/fixed_text.h"

#include <cstdint>

class kelm2__LocalCallLogResult;

namespace kelm {

class TicketCollector;

// The call-accounting collector: turns call-log entries into tickets in the collector file. Both
// programs hold its settings; its operations exist in tallysvc only (service/), where they run on
// the TicketCollector attached to it. Unattached, they do nothing.
class CKelmMetering {
public:
    // Opens the collector file, or creates it, and finds the last ticket already written.
    void Initialization();
    // Appends one ticket per new call of a fetched call log and saves the file.
    void OutputXML(kelm2__LocalCallLogResult* const* callLogResult);
    // Saves the collector file and, at the ticket limit, turns it into a backup and begins anew.
    bool FileBackup();
    void CreateXML();
    void ReleaseXML();
    // CallAccounting elements in the current collector file.
    std::uint32_t ticketCount() const;

private:
    friend class TicketCollector;
    TicketCollector* collector_ = nullptr;
};

} // namespace kelm
