/*
 * Queries a server's information, counters, status line and last error, and sends it an edit count
 * or remote console request. Plain queries read straight under their own command code with no
 * instruction before; the status line needs an instruction first, and the two setting requests
 * send one and read nothing. Most routines choose the server through SelectServer and then use the
 * shared CurrentHandle. NetMgtGetServerInfo takes a handle directly, keeps its result in
 * LastServerInformation and copies two values into ServerStructure.
 */
#include "netmgt/server_requests.h"

#include <algorithm>

#include "common/bytes.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/request.h"

namespace nimbrel {

// Holds the answer for one server at a time: the next successful NetMgtGetServerInfo call, for
// whichever server, decodes over it. Copy what must outlast that call.
ServerInformation LastServerInformation;

namespace {

constexpr std::uint32_t kCodeExtendedInfo = 0x3C00;
constexpr std::size_t kExtendedInfoSize = 80;
constexpr std::uint32_t kCodeEditCounter = 0x2000;
constexpr std::uint32_t kCodeSetEditCount = 0xB3DE;
constexpr std::size_t kSetEditCountSize = 10;
constexpr std::uint32_t kCodeEventCounter = 0x1800;
constexpr std::uint32_t kCodeStatusLine = 0x0C00;
constexpr std::size_t kStatusLineRequestSize = 6;
// Serves as length and as offset: the text fills bytes 0..479 of the reply and a 16-bit word
// follows at 480.
constexpr std::size_t kStatusLineTextSize = 480;
constexpr std::uint32_t kCodeRemoteConsole = 0xC7DE;
constexpr std::size_t kRemoteConsoleSize = 20;
constexpr std::uint32_t kCodeLastError = 0xFC00;
constexpr std::size_t kLastErrorSize = 32;

// Versions above 4040 report features; older ones get 0.
constexpr std::int16_t kFirstVersionWithFeatures = 4041;
// Versions above 4099 answer the TCP/IP information.
constexpr std::int16_t kFirstVersionWithTcpIp = 4100;

// Returns 0 for a closed server, which callers cannot tell from a counter that stands at 0. code
// goes directly to NetMgt_ReadResult, so no instruction is sent.
std::int32_t ReadCounter(std::int16_t index, const char* routine, std::uint32_t code, const char* description) {
    if (SelectServer(index) == 0) return 0;
    TraceScope trace(kNetWFunc, routine);
    std::uint8_t reply[4] = {};
    NetMgt_ReadResult(CurrentHandle, code, reply, description);
    return GetI32(reply, 0);
}

}  // namespace

void DecodeServerInformation(std::span<const std::uint8_t> r, ServerInformation& info) {
    info.Name = TextCutAtZero(r, 0, 48);
    info.IPXAddress = TextCutAtZero(r, 48, 32);
    info.TCPIPAddress = TextCutAtZero(r, 80, 32);
    info.Version = GetI16(r, 114);
    // Depends on Version, decoded just above although it lies after this word in the reply.
    // Version 4040 gives 0 whatever stands at 112; 4041 gives the word itself.
    info.Features = info.Version >= kFirstVersionWithFeatures ? GetI16(r, 112) : std::int16_t{0};
    info.Reserved1 = GetI16(r, 116);
    info.Protocols = GetI16(r, 118);
    info.MaxVolumes = GetI16(r, 120);
    info.MaxUsers = GetI16(r, 122);
    info.ConnectedUsers = GetI16(r, 124);
    info.MountedVolumes = GetI16(r, 126);
    // The reserved texts are taken at full width, so zero bytes inside them survive as characters;
    // the name and address fields end at their first zero.
    info.Reserved2 = TextWhole(r, 128, 10);
    info.Reserved3 = TextWhole(r, 138, 32);
    info.UpTime = GetI32(r, 170);
    info.CacheSize = GetI32(r, 174);
    info.CacheReads = GetI32(r, 178);
    info.CacheHits = GetI32(r, 182);
    info.Reserved4 = GetI32(r, 186);
    info.Reserved5 = GetI32(r, 190);
}

void DecodeTcpIpInformation(std::span<const std::uint8_t> r, ServerInformation& info) {
    info.NetWareName = TextCutAtZero(r, 0, 48);
    info.MicrosoftName = TextCutAtZero(r, 48, 48);
    info.Domain = TextCutAtZero(r, 96, 48);
    info.Mask = TextCutAtZero(r, 144, 16);
    info.Router = TextCutAtZero(r, 160, 16);
    info.NetWareSecurityServer = TextCutAtZero(r, 176, 48);
    info.MicrosoftSecurityServer = TextCutAtZero(r, 224, 48);
    // 272..399 not used
}

// Works from the handle passed in, so the server need not be in the table yet. Returns kNotOpen
// for a zero handle, 0 for an index below 1 and -1 for any other index, even one past the table,
// where nothing is copied.
std::int16_t NetMgtGetServerInfo(std::int16_t index, std::int16_t protocolHandle, const ServerStructureElement*) {
    CurrentHandle = protocolHandle;
    if (CurrentHandle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtGetServerInfo");
    Bytes reply(kServerInformationSize, 0);
    NetMgt_ReadResult(CurrentHandle, kCodeServerInformation, reply, "get server information");
    DecodeServerInformation(reply, LastServerInformation);
    // The version comes from the first reply, so that one must be decoded before this test. 4099
    // skips the second request and leaves the TCP/IP fields as they were; 4100 sends it.
    if (LastServerInformation.Version >= kFirstVersionWithTcpIp) {
        Bytes tcp(kTcpIpInformationSize, 0);
        NetMgt_ReadResult(CurrentHandle, kCodeTcpIpInformation, tcp, "get server TCP/IP information");
        DecodeTcpIpInformation(tcp, LastServerInformation);
    }
    if (index < 1) return 0;
    if (static_cast<std::size_t>(index) < ServerStructure.size()) {
        // A reference, so the two assignments change the table element itself.
        ServerStructureElement& server = ServerStructure[static_cast<std::size_t>(index)];
        server.ProtocolFlags = LastServerInformation.Protocols;
        server.MaxVolumesCopy = LastServerInformation.MaxVolumes;
    }
    return -1;
}

std::int16_t NetMgtGetServerExtendedInfo(std::int16_t index, std::string& info) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtGetServerExtendedInfo");
    std::uint8_t reply[kExtendedInfoSize] = {};
    NetMgt_ReadResult(CurrentHandle, kCodeExtendedInfo, reply, "get server extended information");
    // An 80-byte reply without a zero gives "". On kNotOpen the caller's string is not touched.
    info = TextCutAtZero(reply, 0, kExtendedInfoSize);
    return 0;
}

std::int32_t NetMgtGetServerEditCount(std::int16_t index) {
    return ReadCounter(index, "NetMgtGetServerEditCount", kCodeEditCounter, "get edit counter");
}

std::int16_t NetMgtSetServerEditCount(std::int16_t index, std::int32_t count) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtSetServerEditCount");
    // Ten bytes are the six of the header plus the 32-bit count at 6.
    Bytes record = Instruction(kSetEditCountSize, kCodeSetEditCount);
    PutI32(record, 6, count);
    NetMgt_SendInstruction(CurrentHandle, kCodeSetEditCount, record, "set server edit count");
    return 0;
}

std::int32_t NetMgtGetServerEventCount(std::int16_t index) {
    return ReadCounter(index, "NetMgtGetServerEventCount", kCodeEventCounter, "get event counter");
}

std::int16_t NetMgtGetStatusLine(std::int16_t index, std::string& text) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtGetStatusLine");
    Bytes record = Instruction(kStatusLineRequestSize, kCodeStatusLine, 1);
    // Has to come before the read: it passes sub-function 1, and the reply is then fetched under
    // the same command code, not from kResultArea.
    NetMgt_SendInstruction(CurrentHandle, kCodeStatusLine, record, "get status lines");
    Bytes reply(kStatusLineSize, 0);
    NetMgt_ReadResult(CurrentHandle, kCodeStatusLine, reply, "get status lines");
    // Taken at full width, so the text keeps its zero bytes and does not end at the first one.
    text = TextWhole(reply, 0, kStatusLineTextSize);
    // The result is the word the server put behind the text, not a fixed 0 for success.
    return GetI16(reply, kStatusLineTextSize);
}

std::int16_t NetMgtRemoteConsole(std::int16_t index, std::int32_t& connectionNumber, std::int16_t& state) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtRemoteConsole");
    // state travels twice, as the sub-function at 4 and again at 10. The cast keeps its bits, so
    // -1 becomes 0xFFFF in the first place. Both reference parameters are only read.
    Bytes record = Instruction(kRemoteConsoleSize, kCodeRemoteConsole, static_cast<std::uint16_t>(state));
    PutI32(record, 6, connectionNumber);
    PutI16(record, 10, state);
    // 12..19: zero
    NetMgt_SendInstruction(CurrentHandle, kCodeRemoteConsole, record, "get remote console information");
    return 0;
}

std::int32_t NetMgtGetLastError(std::int16_t index) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtGetLastError");
    std::uint8_t reply[kLastErrorSize] = {};
    NetMgt_ReadResult(CurrentHandle, kCodeLastError, reply, "get last error");
    // Leading decimal digits; a longer run than fits saturates instead of wrapping.
    std::int64_t value = 0;
    // The reply is text, not a binary number: "1234" and a zero give 1234. Any other character
    // ends the number, so a reply that starts with a blank or a zero byte gives 0.
    for (std::uint8_t c : reply) {
        if (c < '0' || c > '9') break;
        // Clamping at each step also keeps the 64-bit product small: the largest value before the
        // clamp is 2147483647 * 10 + 9, so even 32 digits cannot overflow it. "99999999999" gives
        // 2147483647.
        value = std::min<std::int64_t>(value * 10 + (c - '0'), INT32_MAX);
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace nimbrel
