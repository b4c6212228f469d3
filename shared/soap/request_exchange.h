#pragma once

// Sending one rpc/encoded request and receiving its answer, over the generated soap_put_* and
// soap_in_* of the operation's request and response elements. They take the place of the
// generated soap_send_* / soap_recv_*, which end the envelope with an extra CR LF, write a Header
// when the context holds one and accept any element as the response; and of soap_get_*, which
// decodes every element after the response by the type it claims.

#include "soapH.h"

#include "shared/soap/wire_profile.h"

namespace kelm::pbx_soap {

template <class Request>
using RequestWriter = int (*)(struct soap*, const Request*, const char*, const char*);
template <class Request>
using RequestMarker = void (*)(struct soap*, const Request*);
template <class Response>
using ResponseReader = Response* (*)(struct soap*, const char*, Response*, const char*);

template <class Request>
int writeEnvelope(struct soap* soap, RequestWriter<Request> put, const Request& request, const char* tag)
{
    if (soap_envelope_begin_out(soap) || soap_body_begin_out(soap) || put(soap, &request, tag, "") ||
        soap_body_end_out(soap) || soap_element_end_out(soap, "SOAP-ENV:Envelope"))
        return soap->error;
    soap->part = SOAP_END_ENVELOPE;
    return SOAP_OK;
}

// Serialises the request once to count it, connects and sends header and envelope.
template <class Request>
int sendRequest(struct soap* soap, const char* endpoint, const char* action, RequestMarker<Request> mark,
                RequestWriter<Request> put, const Request& request, const char* tag)
{
    soap_begin(soap);
    soap_set_version(soap, 1);
    soap->encodingStyle = ""; // the SOAP 1.1 encoding, written on the Body
    soap->header = nullptr;
    mark(soap, &request);
    if (soap_begin_count(soap))
        return soap->error;
    if ((soap->mode & SOAP_IO_LENGTH) && writeEnvelope(soap, put, request, tag))
        return soap->error;
    if (soap_end_count(soap))
        return soap->error;
    if (soap_connect(soap, endpoint, action) || writeEnvelope(soap, put, request, tag) || soap_end_send(soap))
        return soap_closesock(soap);
    return SOAP_OK;
}

// After the response element: reads the elements that carry an id, the values the response's
// references name, and skips the others unread.
inline int readReferencedValues(struct soap* soap)
{
    for (;;) {
        if (soap_peek_element(soap))
            break;
        // An element that is itself a reference is no value: it would only copy another. An array
        // type without a count is malformed here, and its items would escape the slot budget.
        if (*soap->href == '#' || (*soap->arrayType != '\0' && *soap->arraySize == '\0'))
            *soap->id = '\0';
        int type = 0;
        if (*soap->id == '\0') {
            if (soap_ignore_element(soap))
                break;
        } else if (soap_getelement(soap, nullptr, &type) == nullptr) {
            // A value of no type this context knows is skipped as well.
            if ((soap->error != SOAP_OK && soap->error != SOAP_TAG_MISMATCH) || soap_ignore_element(soap))
                break;
        }
    }
    if (soap->error == SOAP_NO_TAG)
        soap->error = SOAP_OK;
    return soap->error;
}

// Reads the answer, which must be the element `tag` or a Fault. The slot is cleared first and
// receives the part only when the whole exchange succeeded.
template <class Response, class Part>
int receiveResponse(struct soap* soap, ResponseReader<Response> get, const char* tag, Part* Response::*part,
                    Part*& slot)
{
    slot = nullptr;
    if (soap_begin_recv(soap)) {
        if (lengthRefused(soap))
            soap->error = SOAP_EOF; // as a body read beyond the size ends, whatever the status
        return soap_closesock(soap);
    }
    // 200, 400 and 500 carry SOAP; another 2xx status only with a body of declared length.
    if (soap->status > 200 && soap->status <= 299 && !lengthDeclared(soap)) {
        const int status = soap->status;
        soap_closesock(soap);
        return soap->error = status;
    }
    if (soap_envelope_begin_in(soap) || soap_recv_header(soap) || soap_body_begin_in(soap))
        return soap_closesock(soap);
    if (soap_recv_fault(soap, 1)) // a Fault in place of the response ends the call with its code
        return soap->error;
    // The response element is matched with its namespace; what it holds by local name alone, as
    // the PBX's peers do (the run time would refuse a member written with a prefix).
    if (soap_peek_element(soap) == SOAP_OK)
        soap->error = soap_match_tag(soap, soap->tag, tag);
    if (soap->error) {
        if (soap->error == SOAP_NO_TAG)
            soap->error = SOAP_TAG_MISMATCH;
        return soap_closesock(soap);
    }
    const auto mode = soap->mode;
    soap->mode |= SOAP_XML_IGNORENS;
    Response* response = get(soap, tag, nullptr, nullptr);
    if (response != nullptr && soap->error == SOAP_OK)
        readReferencedValues(soap);
    soap->mode = mode;
    if (response == nullptr || soap->error) {
        if (soap->error == SOAP_OK)
            soap->error = SOAP_NO_DATA;
        return soap_closesock(soap);
    }
    if (soap_body_end_in(soap) || soap_envelope_end_in(soap) || soap_end_recv(soap))
        return soap_closesock(soap);
    // References resolved with data left out (see takeCopiedBytes): the answer is not whole.
    if (copyRefused(soap)) {
        soap->error = SOAP_EOM;
        return soap_closesock(soap);
    }
    slot = response->*part;
    return soap_closesock(soap);
}

} // namespace kelm::pbx_soap
