#pragma once

#include "stdsoap2.h"

#include <mutex>

namespace kelm::pbx_soap {

// Lets another thread end the exchanges of a context, for a program that must not wait out the
// time-outs of a request it no longer needs: closing shuts the connection in progress down, so
// that its send or receive fails at once, and refuses every later connection until the gate opens
// again. A connection still being set up is shut down as soon as it is made.
class ExchangeGate {
public:
    // Both from any thread.
    void close();
    void open();

    // The context's hooks.
    static SOAP_SOCKET connect(struct soap* soap, const char* endpoint, const char* host, int port);
    static int closeSocket(struct soap* soap, SOAP_SOCKET socket);

private:
    friend int applyExchangeGate(struct soap* soap, ExchangeGate*& gate);
    friend int createExchangeGate(struct soap* soap, struct soap_plugin* plugin, void* arg);

    std::mutex mutex_;
    bool closed_ = false;
    SOAP_SOCKET socket_ = SOAP_INVALID_SOCKET;
    SOAP_SOCKET (*connect_)(struct soap*, const char*, const char*, int) = nullptr;
    int (*closeSocket_)(struct soap*, SOAP_SOCKET) = nullptr;
};

// Puts a gate in front of the context's connections (once; later calls find the same gate).
// Returns SOAP_OK and the gate, owned by the context, or the run time's error.
int applyExchangeGate(struct soap* soap, ExchangeGate*& gate);

} // namespace kelm::pbx_soap
