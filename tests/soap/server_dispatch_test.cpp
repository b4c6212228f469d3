// The generated server dispatch behind a simulated PBX: the proxy's requests are dispatched on
// both paths, and the answers come back through the same custom serializers.

#include "shared/soap/namespace_tables.h"
#include "shared/soap/wire_profile.h"
#include "shared/soap/xml_admin_service_soap.h"

#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace {

// What the stand-in PBX wrote, for the checks on its wire form.
std::mutex sentMutex;
// Every byte the server's send callback writes, appended in order across all served connections;
// sentMutex guards it because the serving thread appends while the test thread reads it at the
// end.
std::string sentBytes;
// The send callback gSOAP had installed before recordingSend replaced it; recordingSend forwards
// each chunk to it so the bytes still reach the socket.
int (*runTimeSend)(struct soap*, const char*, size_t) = nullptr;

// Copies the chunk into sentBytes under the lock, then hands it to the saved callback and returns
// that callback's result, so a failed send is still reported to gSOAP.
int recordingSend(struct soap* soap, const char* bytes, size_t length)
{
    {
        std::lock_guard lock(sentMutex);
        sentBytes.append(bytes, length);
    }
    return runTimeSend(soap, bytes, length);
}

// Serves `requests` connections on loopback with the generated dispatcher.
class StandInPbx {
public:
    explicit StandInPbx(int requests) : soap_(soap_new())
    {
        // The wire profile and the server namespace table are set before any request is served,
        // since soap_serve parses requests and writes answers with them.
        kelm::pbx_soap::applyWireProfile(soap_);
        soap_set_namespaces(soap_, kelm::pbx_soap::pbxServerNamespaces());
        soap_->bind_flags = SO_REUSEADDR;
        if (!soap_valid_socket(soap_bind(soap_, "127.0.0.1", 0, 4)))
            throw std::runtime_error("bind");
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(soap_->master, reinterpret_cast<sockaddr*>(&address), &length);
        // getsockname reads back the port the kernel chose; ntohs turns it from network to host
        // order.
        port_ = ntohs(address.sin_port);
        // The default send must be saved before recordingSend is installed: recordingSend calls
        // through runTimeSend, which would otherwise be null or point to itself.
        runTimeSend = soap_->fsend;
        soap_->fsend = recordingSend;
        // With a 5-second accept time-out, a client that makes fewer requests than expected makes
        // soap_accept fail, which ends the loop so the destructor's join does not wait for ever.
        soap_->accept_timeout = 5;
        // Each pass serves one connection: soap_serve dispatches to the kelm1__ functions at the
        // end of this file, then soap_destroy and soap_end free what that request allocated before
        // the next accept.
        thread_ = std::thread([this, requests] {
            for (int i = 0; i < requests && soap_valid_socket(soap_accept(soap_)); ++i) {
                soap_serve(soap_);
                soap_destroy(soap_);
                soap_end(soap_);
            }
        });
    }
    // The join comes first, so the serving thread is finished with soap_ before it is freed.
    ~StandInPbx()
    {
        thread_.join();
        soap_free(soap_);
    }
    // Builds the request URL from the loopback address, the port read back at construction and the
    // given path.
    std::string endpoint(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    struct soap* soap_;
    int port_ = 0;
    std::thread thread_;
};

// Exactly three requests are made, two on the XmlAdmin path and one on the XmlZeb path, matching
// StandInPbx(3).
TEST(ServerDispatch, RoundTripOnBothPaths)
{
    // sentBytes is global, so it is emptied before the server starts and only this test's bytes
    // are checked.
    sentBytes.clear();
    StandInPbx pbx(3);
    const std::string admin = pbx.endpoint("/services/XmlAdmin");
    const std::string zeb = pbx.endpoint("/services/XmlZeb");
    kelm::XmlAdminServiceSoap proxy;
    proxy.setTimeouts(5, 5, 5);
    // soap_endpoint keeps a raw pointer to the string's buffer, so admin must stay alive for every
    // call made on that path.
    proxy.soap_endpoint = admin.c_str();

    kelm2__AdminLogin login;
    login.loginName = "administrator";
    // The password holds a markup character and a non-ASCII byte, and the server echoes it in
    // sessionId, so escaping is tested in both directions.
    login.password = "p&\xE9";
    kelm2__VroLogonAdminResult* session = nullptr;
    ASSERT_EQ(proxy.loginAdmin(&login, session), 0);
    ASSERT_NE(session, nullptr);
    ASSERT_NE(session->status, nullptr);
    EXPECT_EQ(session->status->code, 0);
    // kelm1__loginAdmin answers "S-" followed by the password, so the exact bytes must survive the
    // escaped form on the wire.
    EXPECT_EQ(session->sessionId, "S-p&\xE9");

    // Copied out because session lives in the proxy's soap memory, which soap_end frees below,
    // while the id is still needed for the XmlZeb call.
    std::string sessionId = session->sessionId;
    kelm2__GetLocalCallLogInvoke invoke;
    invoke.sessionId = &sessionId;
    invoke.nbItemFromEnd = 200;
    kelm2__LocalCallLogResult* log = nullptr;
    ASSERT_EQ(proxy.getLocalCallLog(&invoke, log), 0);
    ASSERT_NE(log, nullptr);
    // The server echoes nbItemFromEnd as total, so 200 going in must come back as 200.
    EXPECT_EQ(log->total, 200);
    ASSERT_NE(log->content, nullptr);
    // The server builds three elements with a null in the middle; the null must come back as null
    // rather than as an empty element.
    ASSERT_EQ(log->content->__size, 3);
    EXPECT_EQ(log->content->__ptr[1], nullptr);
    ASSERT_NE(log->content->__ptr[2], nullptr);
    EXPECT_EQ(*log->content->__ptr[2]->dirNumber, "2\n\xE9");
    EXPECT_EQ(log->content->__ptr[2]->initialDest, nullptr);
    // (1LL << 32) + 1 is 4294967297, which needs 33 bits, so a value cut to 32 bits would read
    // back as 1.
    EXPECT_EQ(log->content->__ptr[2]->itemId->diffId, (1LL << 32) + 1);
    // Frees both answers; session and log point into that memory and must not be used afterwards.
    soap_destroy(proxy.soap);
    soap_end(proxy.soap);

    // The XmlZeb operations use another namespace table, so the proxy switches tables before
    // switching endpoints.
    soap_set_namespaces(proxy.soap, kelm::pbx_soap::xmlZebNamespaces());
    proxy.soap_endpoint = zeb.c_str();
    kelm2__ZEBGlobalPropertiesResult* properties = nullptr;
    ASSERT_EQ(proxy.getZEBGlobalProperties(sessionId, properties), 0);
    ASSERT_NE(properties, nullptr);
    ASSERT_NE(properties->zebGlobalProperties, nullptr);
    // The server answers "R-" followed by the session id it received.
    EXPECT_EQ(properties->zebGlobalProperties->zeb_USCORErelease, "R-S-p&\xE9");

    // Locked so the read cannot overlap an append from the serving thread.
    std::lock_guard lock(sentMutex);
    // Text goes out 7-bit, arrays as encoded arrays, and the XmlZeb answer in the XmlZeb URIs.
    EXPECT_NE(sentBytes.find("<sessionId>S-p&amp;&#233;</sessionId>"), std::string::npos);
    EXPECT_NE(sentBytes.find("<content SOAP-ENC:arrayType=\"kelm2:LocalCallLogElt[3]\" xsi:type=\"SOAP-ENC:Array\">"),
              std::string::npos);
    // The null at index 1 is left out of the array on the wire, so the item after it carries its
    // own position.
    EXPECT_NE(sentBytes.find("<item SOAP-ENC:position=\"[2]\">"), std::string::npos);
    // The XmlZeb answer declares the XmlZeb type URI, which has no scheme, as in
    // kXmlZebDeclarations.
    EXPECT_NE(
        sentBytes.find("xmlns:kelm2=\"ws.corvane.example/zeb/types\" xmlns:kelm1=\"http://ws.corvane.example/zeb\""),
        std::string::npos);
}

} // namespace

// ---- the stand-in PBX's operations ------------------------------------------------------------

int kelm1__loginAdmin(struct soap* soap, kelm2__AdminLogin* invoke, kelm2__VroLogonAdminResult*& loginResult)
{
    // Allocated in the serving context's memory, so soap_end in the serving loop frees it after
    // the answer is sent.
    loginResult = soap_new_kelm2__VroLogonAdminResult(soap);
    // The status is left at its defaults, which the client reads back as code 0.
    loginResult->status = soap_new_kelm2__VroStatus(soap);
    // A missing invoke gives just "S-".
    loginResult->sessionId = "S-" + (invoke != nullptr ? invoke->password : std::string());
    return SOAP_OK;
}

int kelm1__getLocalCallLog(struct soap* soap, kelm2__GetLocalCallLogInvoke* invoke, kelm2__LocalCallLogResult*& result)
{
    // Without a session the request is refused as the sender's fault and result is never set.
    if (invoke == nullptr || invoke->sessionId == nullptr)
        return soap_sender_fault(soap, "no session", nullptr);
    result = soap_new_kelm2__LocalCallLogResult(soap);
    result->total = static_cast<int>(invoke->nbItemFromEnd);
    result->content = soap_new_kelm2ArrayOfLocalCallLogElt(soap);
    result->content->__size = 3;
    // The pointer array comes from soap_malloc, so it is freed together with the elements.
    result->content->__ptr =
        static_cast<kelm2__LocalCallLogElt**>(soap_malloc(soap, 3 * sizeof(kelm2__LocalCallLogElt*)));
    for (int i = 0; i < 3; ++i)
        result->content->__ptr[i] = i == 1 ? nullptr : soap_new_kelm2__LocalCallLogElt(soap);
    // Only the last element is filled: its dirNumber holds a newline and a non-ASCII byte, and
    // initialDest is left null so it must come back absent.
    kelm2__LocalCallLogElt* last = result->content->__ptr[2];
    last->dirNumber = soap_new_xsd__string(soap);
    *last->dirNumber = "2\n\xE9";
    last->itemId = soap_new_kelm2__ItemId(soap);
    last->itemId->diffId = (1LL << 32) + 1;
    return SOAP_OK;
}

int kelm1__getZEBGlobalProperties(struct soap* soap, std::string sessionId, kelm2__ZEBGlobalPropertiesResult*& result)
{
    // The release field echoes the session id with an "R-" prefix, which lets the client check
    // that the argument arrived intact.
    result = soap_new_kelm2__ZEBGlobalPropertiesResult(soap);
    result->zebGlobalProperties = soap_new_kelm2__ZEBGlobalProperties(soap);
    result->zebGlobalProperties->zeb_USCORErelease = "R-" + sessionId;
    return SOAP_OK;
}

// Not simulated here.
int kelm1__logoutAdmin(struct soap* soap, std::string, kelm2__VroStatus*&)
{
    // The dispatcher refers to every operation, so each of the remaining ones is defined and
    // answers a receiver fault.
    return soap_receiver_fault(soap, "not simulated", nullptr);
}
int kelm1__getUsers(struct soap* soap, kelm2__GetUsersInvoke*, kelm2__UsersResult*&)
{
    return soap_receiver_fault(soap, "not simulated", nullptr);
}
int kelm1__getUserByNumber(struct soap* soap, kelm2__GetUserByNumberInvoke*, kelm2__UsersResult*&)
{
    return soap_receiver_fault(soap, "not simulated", nullptr);
}
int kelm1__setUsers(struct soap* soap, kelm2__SetUsersInvoke*, kelm2__AdminStatus*&)
{
    return soap_receiver_fault(soap, "not simulated", nullptr);
}
int kelm1__deleteUsers(struct soap* soap, kelm2__DeleteUsersInvoke*, kelm2__AdminStatus*&)
{
    return soap_receiver_fault(soap, "not simulated", nullptr);
}
int kelm1__getPbxLines(struct soap* soap, kelm2__GetPbxLinesInvoke*, kelm2__PbxLinesResult*&)
{
    return soap_receiver_fault(soap, "not simulated", nullptr);
}
int kelm1__getLine(struct soap* soap, kelm2__GetLineInvoke*, kelm2__PbxLinesResult*&)
{
    return soap_receiver_fault(soap, "not simulated", nullptr);
}
