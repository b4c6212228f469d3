#pragma once

#include <string>

namespace kelm::bench {

// A collector file of `tickets` tickets, byte for byte as tallysvc writes the calls of
// callLogAnswer with item IDs 0 to tickets - 1: written out directly, since building a large
// one ticket by ticket would cost more than what is measured with it.
inline std::string collectorFile(long tickets)
{
    std::string content = "<?xml version=\"1.0\" encoding=\"GBK\"?>\n";
    if (tickets == 0)
        return content + "<CallAccountingList subscriber=\"all\"/>\n";
    content.reserve(static_cast<std::size_t>(tickets) * 240 + 100);
    content += "<CallAccountingList subscriber=\"all\">";
    for (long id = 0; id < tickets; ++id) {
        const std::string n = std::to_string(id);
        content += "<CallAccounting subscriber=\"2" + n + "\"><DirNumber>2" + n + "</DirNumber><initialDest>3" + n +
                   "</initialDest><CorrNumber>061234" + n +
                   "</CorrNumber><DateOfBegin>2008-12-09 18:31:02</DateOfBegin><DateOfEnd>2008-12-09 18:33:10"
                   "</DateOfEnd></CallAccounting>";
    }
    return content + "</CallAccountingList>\n";
}

} // namespace kelm::bench
