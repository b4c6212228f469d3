// Custom serializers of xsd:int, xsd:long and xsd:boolean. The run time refuses an empty number
// or boolean; the PBX's peers read it as 0 / false, and accept "1" and "0" as booleans.

#include "shared/soap/lenient_number.h"
#include "shared/soap/simple_element.h"

#include <climits>
#include <cstring>
#include <string>

using kelm::pbx_soap::parseLenientInteger;
using kelm::pbx_soap::readSimpleElement;
using kelm::pbx_soap::writeSimpleElement;
using kelm::pbx_soap::xsiTypeNamedAnyOf;

// Zero is the starting value of an int member, and the value it keeps when its element is never
// read.
SOAP_FMAC1 void SOAP_FMAC2 soap_default_xsd__int(struct soap* /*soap*/, int* a)
{
    *a = 0;
}

SOAP_FMAC1 int SOAP_FMAC2 soap_out_xsd__int(struct soap* soap, const char* tag, int id, const int* a,
                                            const char* /*type*/)
{
    // The value goes out in plain decimal, so -5 is written as "-5". writeSimpleElement adds no
    // xsi:type.
    return writeSimpleElement(soap, tag, id, a, SOAP_TYPE_xsd__int, std::to_string(*a).c_str());
}

SOAP_FMAC1 int* SOAP_FMAC2 soap_in_xsd__int(struct soap* soap, const char* tag, int* a, const char* /*type*/)
{
    return readSimpleElement(
        soap, tag, a, SOAP_TYPE_xsd__int,
        [](struct soap* s) {
            // Only the int, short and byte type names are accepted, with any prefix; an element
            // with no xsi:type is accepted too.
            return xsiTypeNamedAnyOf(s, {":int", ":short", ":byte"});
        },
        [](const char* text, int& value) {
            // The text is parsed against int's own bounds before the narrowing cast below.
            const auto parsed = parseLenientInteger(text, INT_MIN, INT_MAX);
            if (parsed)
                value = static_cast<int>(*parsed);
            // When nothing is parsed, the value is left untouched, and readSimpleElement fails the
            // message with SOAP_TYPE.
            return parsed.has_value();
        });
}

SOAP_FMAC1 void SOAP_FMAC2 soap_default_xsd__long(struct soap* /*soap*/, LONG64* a)
{
    *a = 0;
}

SOAP_FMAC1 int SOAP_FMAC2 soap_out_xsd__long(struct soap* soap, const char* tag, int id, const LONG64* a,
                                             const char* /*type*/)
{
    return writeSimpleElement(soap, tag, id, a, SOAP_TYPE_xsd__long, std::to_string(*a).c_str());
}

SOAP_FMAC1 LONG64* SOAP_FMAC2 soap_in_xsd__long(struct soap* soap, const char* tag, LONG64* a, const char* /*type*/)
{
    return readSimpleElement(
        soap, tag, a, SOAP_TYPE_xsd__long,
        [](struct soap* s) {
            // Every XML Schema integer type name is accepted here, including the unbounded ones.
            // Their text is still held to the LONG64 range by the parse below.
            return xsiTypeNamedAnyOf(s, {":long", ":int", ":short", ":byte", ":integer", ":positiveInteger",
                                         ":negativeInteger", ":nonPositiveInteger", ":nonNegativeInteger"});
        },
        [](const char* text, LONG64& value) {
            const auto parsed = parseLenientInteger(text, LLONG_MIN, LLONG_MAX);
            if (parsed)
                value = *parsed;
            return parsed.has_value();
        });
}

SOAP_FMAC1 void SOAP_FMAC2 soap_default_xsd__boolean(struct soap* /*soap*/, bool* a)
{
    *a = false;
}

SOAP_FMAC1 int SOAP_FMAC2 soap_out_xsd__boolean(struct soap* soap, const char* tag, int id, const bool* a,
                                                const char* /*type*/)
{
    return writeSimpleElement(soap, tag, id, a, SOAP_TYPE_xsd__boolean, *a ? "true" : "false");
}

SOAP_FMAC1 bool* SOAP_FMAC2 soap_in_xsd__boolean(struct soap* soap, const char* tag, bool* a, const char* /*type*/)
{
    return readSimpleElement(
        soap, tag, a, SOAP_TYPE_xsd__boolean, [](struct soap* s) { return xsiTypeNamedAnyOf(s, {":boolean"}); },
        [](const char* text, bool& value) {
            // The names are case-sensitive; soap_value has already trimmed the white space.
            if (std::strcmp(text, "true") == 0 || std::strcmp(text, "false") == 0) {
                // Only the two exact words reach this point, so their first letters are enough to
                // tell them apart.
                value = text[0] == 't';
                return true;
            }
            // Any other text goes through the integer reader with the bounds 0..1. The test
            // *parsed == 1 then maps "1" to true and "0" to false.
            const auto parsed = parseLenientInteger(text, 0, 1);
            if (parsed)
                value = *parsed == 1;
            return parsed.has_value();
        });
}
