#pragma once

// Collector files written byte for byte, for what the service itself would never write: GBK
// characters, bytes that are not GBK, dates in other forms.

#include <string>

namespace kelm::test {

inline std::string collectorBytes(const std::string& tickets)
{
    return "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<CallAccountingList subscriber=\"all\">" + tickets +
           "</CallAccountingList>\n";
}

// One ticket; subscriber and initialDest are left out when empty.
inline std::string ticketBytes(const std::string& subscriber, const std::string& dir, const std::string& initial,
                               const std::string& corr, const std::string& begin, const std::string& end)
{
    std::string t = subscriber.empty() ? "<CallAccounting>" : "<CallAccounting subscriber=\"" + subscriber + "\">";
    t += "<DirNumber>" + dir + "</DirNumber>";
    if (!initial.empty())
        t += "<initialDest>" + initial + "</initialDest>";
    return t + "<CorrNumber>" + corr + "</CorrNumber><DateOfBegin>" + begin + "</DateOfBegin><DateOfEnd>" + end +
           "</DateOfEnd></CallAccounting>";
}

} // namespace kelm::test
