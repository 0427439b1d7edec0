// The NetWare calls over the provider socket: each call is one exchange.
// A provider that does not answer gives kNWNoProvider, never a wait without end.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/nwcalls_abi.h"
#include "platform/nwcalls_proto.h"
#include "platform/provider_client.h"

// C linkage keeps the plain names that dlsym asks for, and default visibility exports them even in
// a build that hides symbols.
#define NIMBREL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace nimbrel::nwproto;
using nimbrel::Bytes;

// Guards the two settings below, which NimbrelNWConfigure writes and Exchange reads, possibly on
// different threads.
std::mutex configMutex;
std::string configuredSocket;
int configuredTimeoutMs = 5000;

// Sends one request and waits for its reply. Every transport error, whatever its errno, becomes
// kNWNoProvider, so callers see either 0 or that one code. The settings are copied under the lock
// and the lock is released before the socket work, so a slow provider holds up neither other calls
// nor a reconfiguration.
std::uint16_t Exchange(const Writer& w, Bytes& reply) {
    std::string socket;
    int timeout;
    {
        std::lock_guard lock(configMutex);
        socket = configuredSocket.empty() ? DefaultSocketPath() : configuredSocket;
        timeout = configuredTimeoutMs;
    }
    return nimbrel::platform::ProviderExchange(socket, w.Data(), reply, timeout) == 0 ? 0
                                                                                     : nimbrel::platform::kNWNoProvider;
}

// The 16-bit answer of a reply; a reply that cannot be read counts as no provider.
std::uint16_t Answer(Reader& r) {
    // The answer travels as 32 bits and is narrowed to the low 16: 0x000089FC comes back as
    // 0x89FC. An empty reply fails the read and would otherwise pass for 0, which means success.
    std::uint32_t a = r.U32();
    return r.Ok() ? static_cast<std::uint16_t>(a) : nimbrel::platform::kNWNoProvider;
}

// Fills the whole 48-byte field, so the caller's buffer must be at least that large. At most 47
// bytes of the name are copied: a 60-byte name is cut to 47 and the last byte stays zero as
// terminator.
void PutName(char* field, const std::string& name) {
    if (!field) return;
    std::memset(field, 0, nimbrel::platform::kNWNameSize);
    std::memcpy(field, name.data(), std::min<std::size_t>(name.size(), nimbrel::platform::kNWNameSize - 1));
}

}  // namespace

NIMBREL_EXPORT void NimbrelNWConfigure(const char* providerSocket, int timeoutMs) {
    std::lock_guard lock(configMutex);
    // The text is copied, so the caller may free its string afterwards. Null goes back to the
    // default path, which Exchange works out again at each call.
    configuredSocket = providerSocket ? providerSocket : "";
    // Zero or a negative value keeps the timeout already in force.
    if (timeoutMs > 0) configuredTimeoutMs = timeoutMs;
}

NIMBREL_EXPORT std::uint16_t NWCallsInit(void*, void*) {
    Bytes reply;
    // The request is only the six-byte header. For pid 1234 it is 14 00 D2 04 00 00: operation 20,
    // then the pid, low byte first.
    if (std::uint16_t e = Exchange(Request(kNWCallsInit, ::getpid()), reply)) return e;
    Reader r(reply);
    return Answer(r);
}

NIMBREL_EXPORT std::uint16_t NWGetDefaultConnectionID(std::uint32_t* connection) {
    Bytes reply;
    if (std::uint16_t e = Exchange(Request(kNWGetDefaultConnectionID, ::getpid()), reply)) return e;
    Reader r(reply);
    // Answer must run before the handle is read, because a failed read marks the reader bad for
    // good. A refusal that carries nothing after its answer would otherwise be reported as
    // kNWNoProvider.
    std::uint16_t answer = Answer(r);
    std::uint32_t handle = r.U32();
    // A success without its handle is treated as a broken reply, and the caller's variable is left
    // untouched.
    if (answer == 0 && !r.Ok()) return nimbrel::platform::kNWNoProvider;
    if (answer == 0 && connection) *connection = handle;
    return answer;
}

NIMBREL_EXPORT std::uint16_t NWGetConnectionHandle(const char* serverName, std::uint16_t, std::uint32_t* connection,
                                                   std::uint16_t*) {
    Writer w = Request(kNWGetConnectionHandle, ::getpid());
    // Reads at most 48 bytes, so a full field without a terminator is not overrun. A null name is
    // sent as an empty text.
    w.Text(serverName ? std::string(serverName, ::strnlen(serverName, nimbrel::platform::kNWNameSize)) : "");
    Bytes reply;
    if (std::uint16_t e = Exchange(w, reply)) return e;
    Reader r(reply);
    std::uint16_t answer = Answer(r);
    std::uint32_t handle = r.U32();
    if (answer == 0 && !r.Ok()) return nimbrel::platform::kNWNoProvider;
    if (answer == 0 && connection) *connection = handle;
    return answer;
}

NIMBREL_EXPORT std::uint16_t NWGetConnectionNumber(std::uint32_t connection, std::uint16_t* number) {
    Writer w = Request(kNWGetConnectionNumber, ::getpid());
    w.U32(connection);
    Bytes reply;
    if (std::uint16_t e = Exchange(w, reply)) return e;
    Reader r(reply);
    std::uint16_t answer = Answer(r);
    std::uint16_t n = r.U16();
    if (answer == 0 && !r.Ok()) return nimbrel::platform::kNWNoProvider;
    // Stored only on success; a null pointer lets the caller skip the result.
    if (answer == 0 && number) *number = n;
    return answer;
}

NIMBREL_EXPORT std::uint16_t NWScanObject(std::uint32_t connection, const char* searchName, std::uint16_t searchType,
                                          std::uint32_t* objectNumber, char* objectName, std::uint16_t* objectType,
                                          std::uint8_t* hasProperties, std::uint8_t* objectFlags,
                                          std::uint8_t* objectSecurity) {
    Writer w = Request(kNWScanObject, ::getpid());
    // The field order is the wire format and must match the provider's decoder. Without an object
    // number the scan starts at 0xFFFFFFFF, the unsigned form of -1. A one-character search name
    // makes a packet of 6 + 4 + 3 + 2 + 4 = 19 bytes.
    w.U32(connection).Text(searchName ? searchName : "").U16(searchType).U32(objectNumber ? *objectNumber : 0xFFFFFFFFu);
    Bytes reply;
    if (std::uint16_t e = Exchange(w, reply)) return e;
    Reader r(reply);
    std::uint16_t answer = Answer(r);
    std::uint32_t next = r.U32();
    std::string name = r.Text();
    std::uint16_t type = r.U16();
    std::uint8_t props = r.U8(), flags = r.U8(), security = r.U8();
    // Checked before Ok(), so the end of a scan, 0x89FC, gets through even when no fields follow
    // it. The outputs, including the object number, then keep their old values.
    if (answer != 0) return answer;
    // One check covers all the reads above, since a short packet spoils every later read. Nothing
    // has been stored yet, so the caller never gets half an object.
    if (!r.Ok()) return nimbrel::platform::kNWNoProvider;
    // The caller passes this value back in to fetch the next object.
    if (objectNumber) *objectNumber = next;
    PutName(objectName, name);
    if (objectType) *objectType = type;
    if (hasProperties) *hasProperties = props;
    if (objectFlags) *objectFlags = flags;
    if (objectSecurity) *objectSecurity = security;
    return 0;
}

// The reply holds nothing but the answer, so Answer's own check of the packet is enough here.
NIMBREL_EXPORT std::uint16_t NWLogoutFromFileServer(std::uint32_t connection) {
    Writer w = Request(kNWLogoutFromFileServer, ::getpid());
    w.U32(connection);
    Bytes reply;
    if (std::uint16_t e = Exchange(w, reply)) return e;
    Reader r(reply);
    return Answer(r);
}

NIMBREL_EXPORT std::uint16_t NWDetachFromFileServer(std::uint32_t connection) {
    Writer w = Request(kNWDetachFromFileServer, ::getpid());
    w.U32(connection);
    Bytes reply;
    if (std::uint16_t e = Exchange(w, reply)) return e;
    Reader r(reply);
    return Answer(r);
}
