#pragma once

#include "shared/call_log_entries.h"
#include "shared/configuration/settings.h"
#include "shared/fixed_text.h"
#include "shared/kelm_debug_log.h"
#include "shared/soap/xml_admin_service_soap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelm {

// The session client: reaches the PBX's administration interface with the settings of its owner's
// record, holds the session there and the SOAP proxy that carries every request. One operation at
// a time; its owner holds the lock.
class CKelmZebObject {
public:
    // The user trace stops after this many users.
    static constexpr int kUsersItems = 100;

    // The settings are read at each operation: a load into them takes effect with the next one.
    CKelmZebObject(const ZebSettings& zeb, const ProxySettings& proxy, CKelmDebugLog& log)
        : zeb_(zeb), proxy_(proxy), log_(log)
    {
    }

    // Forgets the session and resolves the host name into hostAddress (the name itself when it
    // does not resolve, so that the SOAP run time looks it up again at each connection).
    void Initialization();

    // 1 when the PBX accepted the administrator login, else 0.
    int ZebLogin();
    // The total of the PBX's answer to a fetch of its last 200 calls, -1 without a usable answer.
    // For a result from 1 to 200 callLog holds the calls, decoded once, newest first; otherwise it
    // is empty. The answer's message storage is released before it returns.
    int ZebGetCalllog(std::vector<CallLogEntry>& callLog);
    void ZebLogout();
    // tallyconf's connection test: the PBX's user total (traced, not kept), and its software
    // release into zebVersion, where an answer came (true).
    int ZebGetUsers();
    bool ZebGetZEBGlobal(FixedText<128>& zebVersion);
    // Routes requests through the configured HTTP proxy, or straight to the PBX without one.
    void ZebSetProxy();
    // For an owner that stops waiting for the PBX (a window that closes): every exchange ends at
    // once until allowed again.
    void abortExchanges() { adminService.abortExchanges(); }
    void allowExchanges() { adminService.allowExchanges(); }

    FixedText<20> hostAddress; // endpoint host and probe target
    std::string sessionId;
    // Carries every request. Its gSOAP types never leave the session client; tests and the
    // benchmark put a transport of their own under it.
    XmlAdminServiceSoap adminService;

private:
    // The steps every PBX operation begins with: endpoint, proxy, time-outs.
    void prepare(const char* servicePath);
    // Frees everything the PBX's answers left in the message storage: every operation does so
    // before it returns.
    void ReleaseMessageStorage();

    const ZebSettings& zeb_;
    const ProxySettings& proxy_;
    CKelmDebugLog& log_;
    std::string endpoint_;
};

} // namespace kelm
