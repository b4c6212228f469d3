/*
 * Installs a gSOAP plugin that puts ExchangeGate's connect and closeSocket in place of the
 * context's fopen and fclosesocket hooks and keeps the originals to call through. connect refuses
 * while the gate is closed and records each socket it opens; closeSocket forgets that socket
 * before the original hook closes it. close and open, from another thread, change closed_ under
 * the mutex, and close also shuts down the recorded socket. The gate belongs to the plugin and is
 * deleted by deleteGate when the context releases its plugins.
 */
#include "shared/soap/exchange_gate.h"

#include <new>
#include <sys/socket.h>

namespace kelm::pbx_soap {

namespace {

constexpr const char* kPluginId = "kelm-exchange-gate";

ExchangeGate* gateOf(struct soap* soap)
{
    return static_cast<ExchangeGate*>(soap_lookup_plugin(soap, kPluginId));
}

void deleteGate(struct soap* /*soap*/, struct soap_plugin* plugin)
{
    delete static_cast<ExchangeGate*>(plugin->data);
}

} // namespace

int createExchangeGate(struct soap* soap, struct soap_plugin* plugin, void* /*arg*/)
{
    auto* gate = new (std::nothrow) ExchangeGate;
    if (gate == nullptr)
        return SOAP_EOM;
    // The previous hooks are saved before they are replaced, so the gate's hooks still delegate
    // the real connect and close.
    gate->connect_ = soap->fopen;
    gate->closeSocket_ = soap->fclosesocket;
    plugin->id = kPluginId;
    plugin->data = gate;
    plugin->fcopy = nullptr;
    plugin->fdelete = deleteGate;
    soap->fopen = ExchangeGate::connect;
    soap->fclosesocket = ExchangeGate::closeSocket;
    return SOAP_OK;
}

void ExchangeGate::close()
{
    const std::lock_guard lock(mutex_);
    closed_ = true;
    // Shut down, not closed: the descriptor stays the exchange's own until it closes it, so it
    // can never be reused for another file meanwhile.
    if (soap_valid_socket(socket_))
        ::shutdown(socket_, SHUT_RDWR);
}

void ExchangeGate::open()
{
    const std::lock_guard lock(mutex_);
    closed_ = false;
}

SOAP_SOCKET ExchangeGate::connect(struct soap* soap, const char* endpoint, const char* host, int port)
{
    ExchangeGate* gate = gateOf(soap);
    {
        const std::lock_guard lock(gate->mutex_);
        if (gate->closed_) {
            soap_set_sender_error(soap, "Exchange ended", "the program no longer waits for the PBX", SOAP_TCP_ERROR);
            return SOAP_INVALID_SOCKET;
        }
    }
    const SOAP_SOCKET socket = gate->connect_(soap, endpoint, host, port);
    if (soap_valid_socket(socket)) {
        const std::lock_guard lock(gate->mutex_);
        gate->socket_ = socket;
        // Checked again after connecting: a close that ran during the connect found no socket to
        // shut down, so it is done here.
        if (gate->closed_)
            ::shutdown(socket, SHUT_RDWR);
    }
    return socket;
}

int ExchangeGate::closeSocket(struct soap* soap, SOAP_SOCKET socket)
{
    ExchangeGate* gate = gateOf(soap);
    {
        const std::lock_guard lock(gate->mutex_);
        // Only the recorded socket is forgotten, so closing any other descriptor leaves the gate's
        // record alone.
        if (gate->socket_ == socket)
            gate->socket_ = SOAP_INVALID_SOCKET;
    }
    return gate->closeSocket_(soap, socket);
}

int applyExchangeGate(struct soap* soap, ExchangeGate*& gate)
{
    gate = gateOf(soap);
    if (gate != nullptr)
        return SOAP_OK;
    if (const int error = soap_register_plugin(soap, createExchangeGate))
        return error;
    gate = gateOf(soap);
    return SOAP_OK;
}

} // namespace kelm::pbx_soap
