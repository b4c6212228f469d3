// Arbitrary bytes as the HTTP answer to the call-log request: the proxy must end every exchange
// cleanly whatever it is given, and the call-log reader that the trace and the collector share
// must read whatever a successful answer holds.

#include "shared/call_log_answer.h"
#include "shared/soap/xml_admin_service_soap.h"
#include "tools/in_memory_transport/in_memory_transport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One proxy for the whole run, as the service keeps one: state left from one answer must not
    // spoil the next.
    static kelm::XmlAdminServiceSoap proxy;
    static kelm::tools::InMemoryTransport transport(proxy.soap);
    proxy.soap_endpoint = "http://192.0.2.1:8894/services/XmlAdmin";
    transport.setAnswer(data, size);

    std::string sessionId = "S";
    kelm2__GetLocalCallLogInvoke invoke;
    invoke.sessionId = &sessionId;
    invoke.nbItemFromEnd = 200;
    kelm2__LocalCallLogResult* result = nullptr;
    const int status = proxy.getLocalCallLog(&invoke, result);
    if (status == SOAP_OK && result != nullptr) {
        const kelm::CallLog log = kelm::readCallLog(*result);
        // Entries exactly when the answer is whole, then as many as its total.
        const bool whole = log.shape == kelm::CallLog::Shape::Entries;
        if (whole != !log.entries.empty() || (whole && log.entries.size() != static_cast<std::size_t>(result->total)))
            std::abort();
        for (const kelm::CallLogEntry& entry : log.entries)
            for (const std::string* text : {&entry.texts.dirNumber, &entry.texts.corrNumber, &entry.texts.initialDest,
                                            &entry.texts.dateOfBegin, &entry.texts.dateOfEnd})
                for (const char c : *text)
                    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                        std::abort(); // the collector file could not hold it
    }
    soap_destroy(proxy.soap);
    soap_end(proxy.soap);
    return 0;
}
