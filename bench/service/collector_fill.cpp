// collector_fill N START_LOG COLLECTOR_FILE
//
// Writes N made-up calls, oldest first, as a start log for pbxsim, and a collector file holding
// their tickets as tallysvc writes them, so that the service can be measured with a large
// collector file without metering every call of it first. The calls carry dates of their own,
// so that none has the texts of a call pbxsim makes later.

#include "store/xml_document.h"
#include "tools/pbxsim/call_text.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using kelm::store::XmlDocument;
using kelm::store::XmlElement;

kelm::pbxsim::CallRecord madeUpCall(long n)
{
    const std::string id = std::to_string(n);
    kelm::pbxsim::CallRecord call;
    call.itemId = kelm::pbxsim::CallItemId{1228847462000 + n, n + 1};
    call.dirNumber = std::to_string(200 + n % 20);
    call.corrNumber = "0612" + id;
    call.initialDest = "3" + id;
    call.dateOfBegin = "2008-12-09 18:31:02";
    call.dateOfEnd = "2008-12-09 18:33:10";
    return call;
}

bool appendTicket(XmlDocument& doc, XmlElement root, const kelm::pbxsim::CallRecord& call)
{
    const XmlElement ticket = doc.createElement("CallAccounting");
    if (!doc.setAttribute(ticket, "subscriber", *call.dirNumber) || !doc.appendChild(root, ticket))
        return false;
    const std::pair<const char*, const std::string*> children[] = {
        {"DirNumber", &*call.dirNumber},     {"initialDest", &*call.initialDest}, {"CorrNumber", &*call.corrNumber},
        {"DateOfBegin", &*call.dateOfBegin}, {"DateOfEnd", &*call.dateOfEnd},
    };
    for (const auto& [name, text] : children) {
        const XmlElement child = doc.createElement(name);
        if (!doc.setText(child, *text) || !doc.appendChild(ticket, child))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    char* end = nullptr;
    const long count = argc == 4 ? std::strtol(argv[1], &end, 10) : -1;
    if (argc != 4 || *end != '\0' || count < 0 || count > 10000000) {
        std::fprintf(stderr, "usage: collector_fill N START_LOG COLLECTOR_FILE\n");
        return 2;
    }
    std::ofstream log(argv[2], std::ios::binary | std::ios::trunc);
    XmlDocument doc;
    const XmlElement root = doc.createElement("CallAccountingList");
    bool ok = log && doc.setAttribute(root, "subscriber", "all") && doc.appendToDocument(root);
    for (long n = 0; ok && n < count; ++n) {
        const auto call = madeUpCall(n);
        log << kelm::pbxsim::formatCallLine(call) << '\n';
        ok = appendTicket(doc, root, call);
    }
    const auto bytes = ok ? doc.serialize() : std::nullopt;
    std::ofstream collector(argv[3], std::ios::binary | std::ios::trunc);
    if (!bytes || !(collector << *bytes) || !log.flush()) {
        std::fprintf(stderr, "collector_fill: cannot write the files\n");
        return 1;
    }
    return 0;
}
