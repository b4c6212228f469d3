// CKelmMetering's operations, which tallysvc alone has: each runs on the attached TicketCollector.
#include "service/ticket_collector.h"
#include "soapH.h"

namespace kelm {

void CKelmMetering::Initialization()
{
    if (collector_ != nullptr)
        collector_->start();
}

void CKelmMetering::OutputXML(kelm2__LocalCallLogResult* const* callLogResult)
{
    if (collector_ == nullptr)
        return;
    const kelm2__LocalCallLogResult* result = callLogResult != nullptr ? *callLogResult : nullptr;
    // An answer that is not whole writes nothing: its calls come again with the next fetch.
    collector_->output(result != nullptr ? readCallLog(*result).entries : std::vector<CallLogEntry>());
}

bool CKelmMetering::FileBackup()
{
    return collector_ != nullptr && collector_->save() == TicketCollector::SaveResult::Complete;
}

void CKelmMetering::CreateXML()
{
    if (collector_ != nullptr)
        collector_->createDocument();
}

void CKelmMetering::ReleaseXML()
{
    if (collector_ != nullptr)
        collector_->releaseDocument();
}

std::uint32_t CKelmMetering::ticketCount() const
{
    return collector_ != nullptr ? collector_->ticketCount() : 0;
}

} // namespace kelm
