/*
 * Runs each PBX administration operation through one sequence: prepare points the shared SOAP
 * proxy at hostAddress and a service path, applies the proxy settings and clamped time-outs, the
 * request runs, and ReleaseMessageStorage frees the answer before the method returns.
 * Initialization must run first, so that hostAddress holds an address or the host name. ZebLogin
 * stores the sessionId that the call-log, user and global-properties requests send back, and
 * ZebLogout clears it. Everything the caller keeps (sessionId, decoded calls, version text) is
 * copied out of the answer before its storage is freed.
 */
#include "shared/kelm_zeb_object.h"

#include "platform/host_lookup.h"
#include "shared/call_log_answer.h"
#include "shared/soap/namespace_tables.h"
#include "shared/text_format.h"

#include <algorithm>

namespace kelm {

namespace {

// Service path of every operation except ZebGetZEBGlobal, which uses its own.
constexpr const char* kAdminPath = "/services/XmlAdmin";

// A request waits at most ZEB_TIMEOUT seconds at each step, bounded so that neither 0 nor a huge
// value means waiting for ever.
int requestTimeout(std::int32_t zebTimeout)
{
    // Example: a ZEB_TIMEOUT of 0 becomes kMinTimeoutSeconds, one above kMaxTimeoutSeconds becomes
    // that maximum, and values in between pass unchanged.
    return std::clamp<std::int32_t>(zebTimeout, XmlAdminServiceSoap::kMinTimeoutSeconds,
                                    XmlAdminServiceSoap::kMaxTimeoutSeconds);
}

} // namespace

void CKelmZebObject::Initialization()
{
    sessionId.clear();
    hostAddress = "";
    const auto resolved = platform::resolveIPv4(std::string(zeb_.hostName.view()));
    hostAddress = resolved ? std::string_view(*resolved) : zeb_.hostName.view();
}

void CKelmZebObject::prepare(const char* servicePath)
{
    // Rebuilt at every operation from hostAddress, the fixed port and the path, so a new
    // Initialization or a different service path takes effect at once.
    endpoint_ = std::string("http://") + hostAddress.c_str() + ":8894" + servicePath;
    // The proxy gets endpoint_'s character pointer, so endpoint_ is a member: a local string would
    // leave that pointer dangling once prepare returns.
    adminService.soap_endpoint = endpoint_.c_str();
    // The proxy is reapplied at every operation, so a changed proxy setting applies to the next
    // request.
    ZebSetProxy();
    const int timeout = requestTimeout(zeb_.timeout);
    adminService.setTimeouts(timeout, timeout, timeout);
}

void CKelmZebObject::ZebSetProxy()
{
    struct soap* soap = adminService.soap;
    if (soap == nullptr)
        return;
    // Cleared when none is configured, so that a saved "no proxy" takes effect at the next load.
    const bool configured = !proxy_.host.empty() && proxy_.host.view() != "unknown";
    // An empty host or the text "unknown" both count as no proxy; the pointers point into proxy_'s
    // strings, which must stay unchanged while a request runs.
    soap->proxy_host = configured ? proxy_.host.c_str() : nullptr;
    soap->proxy_port = configured ? proxy_.port : 0;
    soap->proxy_userid = configured ? proxy_.user.c_str() : nullptr;
    soap->proxy_passwd = configured ? proxy_.password.c_str() : nullptr;
}

void CKelmZebObject::ReleaseMessageStorage()
{
    if (adminService.soap != nullptr) {
        // soap_destroy frees the deserialized objects and soap_end the remaining temporary data;
        // any pointer into an answer is invalid afterwards.
        soap_destroy(adminService.soap);
        soap_end(adminService.soap);
    }
}

int CKelmZebObject::ZebLogin()
{
    prepare(kAdminPath);
    kelm2__AdminLogin login;
    login.loginName = "administrator";
    login.password = zeb_.adminPassword.c_str();
    kelm2__VroLogonAdminResult* result = nullptr;
    const int status = adminService.loginAdmin(&login, result);
    // A transport failure, a missing result or status, or a nonzero code all count as refused.
    const bool granted = status == 0 && result != nullptr && result->status != nullptr && result->status->code == 0;
    if (granted) {
        // Copied out here because the answer it comes from is freed below.
        sessionId = result->sessionId;
        log_.WriteLog(kLevelDebug, kCategoryZeb, "CKelmZebObject::ZebLogin : OK.");
    } else {
        log_.WriteLog(kLevelWarning, kCategoryZeb, "CKelmZebObject::ZebLogin : ERROR.");
    }
    ReleaseMessageStorage();
    return granted ? 1 : 0;
}

void CKelmZebObject::ZebLogout()
{
    prepare(kAdminPath);
    kelm2__VroStatus* status = nullptr;
    adminService.logoutAdmin(sessionId, status); // whatever comes back is not looked at
    // Forgotten even when the logout failed, so later requests carry an empty session until the
    // next login.
    sessionId.clear();
    log_.WriteLog(kLevelDebug, kCategoryZeb, "CKelmZebObject::ZebLogout.");
    ReleaseMessageStorage();
}

int CKelmZebObject::ZebGetCalllog(std::vector<CallLogEntry>& callLog)
{
    // Cleared first, so every failing path leaves callLog empty.
    callLog.clear();
    prepare(kAdminPath);
    // invoke holds a pointer to this copy, which lives until the call returns.
    std::string session = sessionId;
    kelm2__GetLocalCallLogInvoke invoke;
    invoke.sessionId = &session;
    invoke.nbItemFromEnd = kCallLogItems;
    kelm2__LocalCallLogResult* result = nullptr;
    const int status = adminService.getLocalCallLog(&invoke, result);

    // Every early exit frees the answer and returns -1; a null message writes no trace line.
    auto fail = [&](const char* message) {
        if (message != nullptr)
            log_.WriteLog(kLevelError, kCategoryCalllog, message);
        ReleaseMessageStorage();
        return -1;
    };
    if (status != 0 || result == nullptr)
        return fail(nullptr);
    if (result->status == nullptr)
        return fail("CKelmZebObject::ZebGetCalllog : answer without status");
    // Any nonzero code fails, but only code 55 is traced.
    if (result->status->code != 0)
        return fail(result->status->code == 55 ? "CKelmZebObject::ZebGetCalllog : Bad session ID" : nullptr);

    // Read before the storage is released; the plain int stays valid afterwards.
    const int total = result->total;
    // Decoded once, for the trace and for the caller, who owns the calls: the answer's storage is
    // released here and no pointer into it leaves the session client.
    CallLog decoded = readCallLog(*result);
    ReleaseMessageStorage();
    // None returns total with callLog still empty; TooMany and Short drop the decoded calls and
    // return -1.
    switch (decoded.shape) {
    case CallLog::Shape::None:
        return total;
    case CallLog::Shape::TooMany:
        log_.WriteLog(
            kLevelError, kCategoryCalllog,
            formatText("CKelmZebObject::ZebGetCalllog : total:%d, more calls than asked for, answer not used", total));
        return -1;
    case CallLog::Shape::Short:
        log_.WriteLog(kLevelError, kCategoryCalllog,
                      formatText("CKelmZebObject::ZebGetCalllog : total:%d, but fewer calls in the answer, answer "
                                 "not used",
                                 total));
        return -1;
    case CallLog::Shape::Entries:
        break;
    }

    log_.WriteLog(kLevelInfo, kCategoryCalllog, formatText("CKelmZebObject::ZebGetCalllog total:%d", total));
    for (const CallLogEntry& entry : decoded.entries) {
        // An entry without an id is traced as 0.
        const std::int64_t diffId = entry.id ? entry.id->diffId : 0;
        const TicketTexts& t = entry.texts;
        // diffId is cut to its low 32 bits and read as signed for %d: 0x100000005 traces as 5,
        // 0xFFFFFFFF as -1.
        std::string line = formatText(
            "%d %s %s %s->%s->%s", static_cast<std::int32_t>(static_cast<std::uint32_t>(diffId)), t.dateOfBegin.c_str(),
            t.dateOfEnd.c_str(), t.dirNumber.c_str(), t.initialDest.c_str(), t.corrNumber.c_str());
        // A call whose initial destination differs from the connected number is traced as a
        // transfer.
        line += t.initialDest != t.corrNumber ? " transfer" : " normal";
        log_.WriteLog(kLevelInfo, kCategoryCalllog, line);
    }
    log_.WriteLog(kLevelDebug, kCategoryCalllog, "CKelmZebObject::ZebGetCalllog.");
    // Handed over only after the trace, which still reads decoded.entries.
    callLog = std::move(decoded.entries);
    return total;
}

int CKelmZebObject::ZebGetUsers()
{
    // Stays 0 when the request fails or the PBX reports no users.
    int total = 0;
    prepare(kAdminPath);
    kelm2__GetUsersInvoke invoke;
    invoke.sessionId = sessionId;
    invoke.index = 0;
    invoke.nbItems = kUsersItems;
    kelm2__UsersResult* result = nullptr;
    if (adminService.getUsers(&invoke, result) == 0 && result != nullptr && result->total > 0) {
        total = result->total;
        log_.WriteLog(kLevelInfo, kCategoryDebug, formatText("CKelmZebObject::ZebGetUsers total:%d", total));
        const kelm2ArrayOfUser* users = result->users;
        const int listed = users != nullptr && users->__ptr != nullptr ? users->__size : 0;
        // The smallest of total, kUsersItems and the array size bounds the loop, so a total above
        // the delivered count never indexes past the array: total 250 with 120 listed traces 100.
        const int traced = std::min({total, kUsersItems, listed});
        for (int i = 0; i < traced; ++i) {
            const kelm2__User* user = users->__ptr[i];
            if (user == nullptr)
                continue;
            const kelm2ArrayOfLine* lines = user->lines;
            // A user without a first line is traced with an empty Line.
            const bool hasLine =
                lines != nullptr && lines->__ptr != nullptr && lines->__size > 0 && lines->__ptr[0] != nullptr;
            log_.WriteLog(kLevelInfo, kCategoryZeb,
                          formatText("FirstName[%s] SurName[%s] Number[%s] LoginName[%s] Line[%s]",
                                     user->firstName.c_str(), user->name.c_str(), user->mainNumber.c_str(),
                                     user->loginName.c_str(), hasLine ? lines->__ptr[0]->dirNumber.c_str() : ""));
        }
        log_.WriteLog(kLevelDebug, kCategoryZeb, "CKelmZebObject::ZebGetUsers.");
    }
    ReleaseMessageStorage();
    return total;
}

bool CKelmZebObject::ZebGetZEBGlobal(FixedText<128>& zebVersion)
{
    // The XmlZeb service answers in its own namespaces: its table is in place for this call only.
    if (adminService.soap != nullptr)
        soap_set_namespaces(adminService.soap, pbx_soap::xmlZebNamespaces());
    prepare("/services/XmlZeb");
    kelm2__ZEBGlobalPropertiesResult* result = nullptr;
    // zebVersion is written only when a properties record came; otherwise it keeps what the caller
    // passed in.
    const bool answered = adminService.getZEBGlobalProperties(sessionId, result) == 0 && result != nullptr &&
                          result->zebGlobalProperties != nullptr;
    if (answered) {
        zebVersion = result->zebGlobalProperties->zeb_USCORErelease; // cut to the field
        log_.WriteLog(kLevelInfo, kCategoryZeb, formatText("ZEB release: %s", zebVersion.c_str()));
        log_.WriteLog(kLevelDebug, kCategoryZeb, "CKelmZebObject::ZebGetZEBGlobal.");
    }
    ReleaseMessageStorage();
    // Restored after every outcome, so the next XmlAdmin request parses with its own namespace
    // table again.
    if (adminService.soap != nullptr)
        soap_set_namespaces(adminService.soap, pbx_soap::xmlAdminNamespaces());
    return answered;
}

} // namespace kelm
