/*
 * A gSOAP plugin that wraps four of a context's callbacks (posting a header, parsing a header,
 * starting a receive, and each received block) and calls the saved originals after its own checks.
 * It rewrites User-Agent, refuses a bad Content-Length, and caps the '<' count of each message
 * body. It also holds per-message budgets of array slots and copied bytes, which other code draws
 * on through takeArraySlots and takeCopiedBytes. All this state lives in one ProfileData found by
 * plugin id, and prepareInitRecv resets it at the start of every message. The exported queries
 * return neutral answers on a context where the plugin is not registered.
 */
#include "shared/soap/wire_profile.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

namespace kelm::pbx_soap {

namespace {

constexpr const char* kPluginId = "kelm-wire-profile";

// The saved callbacks that the wrappers chain to, plus per-message counters that prepareInitRecv
// resets.
struct ProfileData {
    int (*postHeader)(struct soap*, const char*, const char*) = nullptr;
    int (*prepareInitRecv)(struct soap*) = nullptr;
    int (*parseHeader)(struct soap*, const char*, const char*) = nullptr;
    int (*prepareRecv)(struct soap*, const char*, size_t) = nullptr;
    std::size_t tagsLeft = kMaxTagsPerMessage;
    // Set by every header line. prepareRecv clears it to restart the tag count for the body.
    bool headerLineSeen = false;
    std::size_t arraySlotsLeft = kMaxArraySlotsPerMessage;
    std::size_t copiedBytesLeft = kMaxCopiedBytesPerMessage;
    // Once set, it stays set until the next message, so receiveResponse can see it after parsing
    // has ended.
    bool copyRefused = false;
    bool lengthDeclared = false;
    bool lengthRefused = false;
};

// Returns null when the plugin is not registered. The hooks below are installed only by
// createPlugin, so their lookups find data.
ProfileData* profileOf(struct soap* soap)
{
    return static_cast<ProfileData*>(soap_lookup_plugin(soap, kPluginId));
}

int postHeader(struct soap* soap, const char* key, const char* value)
{
    ProfileData* data = profileOf(soap);
    // The User-Agent value is replaced by kUserAgent. Every other header line passes unchanged to
    // the saved callback.
    if (key != nullptr && std::strcmp(key, "User-Agent") == 0)
        value = kUserAgent;
    return data->postHeader(soap, key, value);
}

// A Content-Length that is no number, or more than a message may hold.
bool refusedLength(std::string_view value)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!value.empty() && blank(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && blank(value.back()))
        value.remove_suffix(1);
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    // Surrounding blanks are trimmed first. For example, " 1024\t" passes if 1024 is within
    // kMaxMessageBytes. "12a", "-1" and an empty value are refused, because from_chars either
    // fails or stops short of the end on them.
    return value.empty() || error != std::errc() || end != value.data() + value.size() || length > kMaxMessageBytes;
}

int parseHeader(struct soap* soap, const char* key, const char* value)
{
    ProfileData* data = profileOf(soap);
    data->headerLineSeen = true;
    if (key != nullptr && value != nullptr && soap_tag_cmp(key, "Content-Length") == 0 && refusedLength(value)) {
        data->lengthRefused = true;
        // Returning SOAP_EOF stops header parsing. The flag lets receiveResponse report the
        // failure as a truncated body.
        return SOAP_EOF;
    }
    // The trailing "*" lets chunked match with parameters after it.
    if (key != nullptr && value != nullptr &&
        (soap_tag_cmp(key, "Content-Length") == 0 ||
         (soap_tag_cmp(key, "Transfer-Encoding") == 0 && soap_tag_cmp(value, "chunked*") == 0)))
        data->lengthDeclared = true;
    return data->parseHeader(soap, key, value);
}

// Called by the run time with every block of a message as it arrives, before it is parsed.
int prepareRecv(struct soap* soap, const char* bytes, size_t length)
{
    ProfileData* data = profileOf(soap);
    // The block that held the HTTP header comes again, as the start of the body, once the header
    // has been read: only the body's tags count.
    if (data->headerLineSeen) {
        data->headerLineSeen = false;
        data->tagsLeft = kMaxTagsPerMessage;
    }
    // Each '<' counts as a tag. For example, with 10 tags left, a block holding 12 is refused with
    // SOAP_EOM before it is parsed.
    const auto tags = static_cast<std::size_t>(std::count(bytes, bytes + length, '<'));
    if (tags > data->tagsLeft)
        return SOAP_EOM;
    data->tagsLeft -= tags;
    return data->prepareRecv != nullptr ? data->prepareRecv(soap, bytes, length) : SOAP_OK;
}

// Called by the run time whenever it starts reading a message.
int prepareInitRecv(struct soap* soap)
{
    ProfileData* data = profileOf(soap);
    data->tagsLeft = kMaxTagsPerMessage;
    data->headerLineSeen = false;
    data->arraySlotsLeft = kMaxArraySlotsPerMessage;
    data->copiedBytesLeft = kMaxCopiedBytesPerMessage;
    data->copyRefused = false;
    data->lengthDeclared = false;
    data->lengthRefused = false;
    return data->prepareInitRecv != nullptr ? data->prepareInitRecv(soap) : SOAP_OK;
}

void deletePlugin(struct soap* /*soap*/, struct soap_plugin* plugin)
{
    delete static_cast<ProfileData*>(plugin->data);
}

int createPlugin(struct soap* soap, struct soap_plugin* plugin, void* /*arg*/)
{
    auto* data = new (std::nothrow) ProfileData;
    if (data == nullptr)
        return SOAP_EOM;
    // The current callbacks are saved before they are replaced, so each wrapper forwards to
    // whatever was installed earlier.
    data->postHeader = soap->fposthdr;
    data->prepareInitRecv = soap->fprepareinitrecv;
    data->parseHeader = soap->fparsehdr;
    data->prepareRecv = soap->fpreparerecv;
    plugin->id = kPluginId;
    plugin->data = data;
    plugin->fcopy = nullptr;
    plugin->fdelete = deletePlugin;
    soap->fposthdr = postHeader;
    soap->fprepareinitrecv = prepareInitRecv;
    soap->fparsehdr = parseHeader;
    soap->fpreparerecv = prepareRecv;
    // Size, depth and item-count limits for the context, all taken from the profile's constants.
    soap->recv_maxlength = kMaxMessageBytes;
    soap->maxlevel = kMaxNestingDepth;
    soap->maxoccurs = kMaxArrayItems;
    soap_set_omode(soap, SOAP_XML_TREE);
    return SOAP_OK;
}

} // namespace

int applyWireProfile(struct soap* soap)
{
    // Registering a second time would wrap the callbacks twice and count every tag twice.
    if (profileOf(soap) != nullptr)
        return SOAP_OK;
    return soap_register_plugin(soap, createPlugin);
}

bool takeArraySlots(struct soap* soap, std::size_t slots)
{
    ProfileData* data = profileOf(soap);
    // With no plugin registered, there is no budget to draw on, so every request is granted.
    if (data == nullptr)
        return true;
    // The take is all or nothing. With 100 slots left, a request for 150 fails and the 100 remain.
    if (slots > data->arraySlotsLeft)
        return false;
    data->arraySlotsLeft -= slots;
    return true;
}

bool takeCopiedBytes(struct soap* soap, std::size_t bytes)
{
    ProfileData* data = profileOf(soap);
    if (data == nullptr)
        return true;
    if (bytes > data->copiedBytesLeft) {
        // The refusal is recorded so that the whole message fails, not just the one member.
        data->copyRefused = true;
        return false;
    }
    data->copiedBytesLeft -= bytes;
    return true;
}

bool copyRefused(struct soap* soap)
{
    const ProfileData* data = profileOf(soap);
    return data != nullptr && data->copyRefused;
}

void refuseCopy(struct soap* soap)
{
    if (ProfileData* data = profileOf(soap))
        data->copyRefused = true;
}

bool lengthDeclared(struct soap* soap)
{
    const ProfileData* data = profileOf(soap);
    return data != nullptr && data->lengthDeclared;
}

bool lengthRefused(struct soap* soap)
{
    const ProfileData* data = profileOf(soap);
    return data != nullptr && data->lengthRefused;
}

} // namespace kelm::pbx_soap
