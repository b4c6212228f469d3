// A PBX that drops the connection while a request is on its way (it restarts, or it is hostile)
// must cost the exchange, not the program: on Linux a send to a closed stream raises SIGPIPE, which
// ends tallysvc or the dialog unless the send says otherwise.
#include "shared/soap/xml_admin_service_soap.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TEST(BrokenConnectionTest, ASendToAPeerThatHasGoneIsAFailedSendNotASignal)
{
    EXPECT_EXIT(
        {
            std::signal(SIGPIPE, SIG_DFL); // as in a program that changes nothing about it
            kelm::XmlAdminServiceSoap service;
            int ends[2];
            if (service.soap == nullptr || ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
                _exit(2);
            ::close(ends[1]); // the peer is gone
            service.soap->socket = ends[0];
            const int sent = service.soap->fsend(service.soap, "POST", 4);
            _exit(sent == SOAP_OK ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
