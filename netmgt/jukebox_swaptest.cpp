#include "netmgt/jukebox_swaptest.h"

#include "common/bytes.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/request.h"

namespace nimbrel {

namespace {
constexpr std::size_t kPathOffset = 4;
constexpr std::size_t kPathWidth = 48;
// The path takes bytes 4 to 51 of the 60-byte start reply; a changed offset or width that ran past
// the end would stop the build.
static_assert(kPathOffset + kPathWidth <= kJukeboxTestStartReplySize);
}  // namespace

std::array<std::uint8_t, kJukeboxTestRequestSize> EncodeJukeboxTest(std::uint16_t subFunction,
                                                                   std::int32_t jukebox) {
    // The braces zero the whole record, so the gaps that no Put call writes go out as zero and not
    // as leftover memory.
    std::array<std::uint8_t, kJukeboxTestRequestSize> r{};
    PutU32(r, 0, kJukeboxTestCode);
    PutU16(r, 4, subFunction);
    // 2 bytes zero at offset 6
    PutI32(r, 8, jukebox);
    // 4 bytes zero at offset 12
    return r;
}

std::string DecodeJukeboxTestPath(std::span<const std::uint8_t> reply) {
    std::string path = TextCutAtZero(reply, kPathOffset, kPathWidth);
    // Further colons stay: A:B:C becomes A\B:C. A text without a colon, an empty one included,
    // passes unchanged.
    if (const auto colon = path.find(':'); colon != std::string::npos) path[colon] = '\\';
    return path;
}

const SwapTestRefusalWords& EnglishSwapTestRefusalWords() {
    static const SwapTestRefusalWords words{
        "Cannot start jukebox swap test.", "The jukebox reported an error.",
        "The jukebox reported an error while trying to mount a disc.",
        "There are users connected to the server. Please make sure you are the only user connected to the server "
        "and retry the operation.",
        "The server could not start the test."};
    return words;
}

const std::string& SwapTestRefusal(std::int32_t status, const SwapTestRefusalWords& words) {
    switch (status) {
    case -1: return words.jukeboxError;
    case -2: return words.mountError;
    case -3: return words.usersConnected;
    default: return words.notStarted;
    }
}

JukeboxTestStatus DecodeJukeboxTestStatus(std::span<const std::uint8_t> reply) {
    JukeboxTestStatus s;
    s.Result = GetI32(reply, 0);
    // The addition is unsigned because it may wrap: a word of 0 gives 1 and 0xFFFFFFFF gives 0,
    // while a signed addition would overflow at 0x7FFFFFFF.
    s.Position = static_cast<std::int32_t>(GetU32(reply, 4) + 1u);
    s.Second = GetI32(reply, 8);
    return s;
}

std::int32_t NetMgtTestJBStart(std::int16_t index, std::int32_t jukebox, std::string& path) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtTestJBStart");
    const auto record = EncodeJukeboxTest(kJukeboxTestStart, jukebox);
    NetMgt_SendInstruction(handle, kJukeboxTestCode, record, "start jukebox test");
    std::array<std::uint8_t, kJukeboxTestStartReplySize> reply{};
    NetMgt_ReadResult(handle, kResultArea, reply, "start jukebox test");
    path = DecodeJukeboxTestPath(reply);
    return GetI32(reply, 0);
}

std::int32_t NetMgtTestJBGetStatus(std::int16_t index, std::int32_t jukebox, std::int32_t& position,
                                   std::int32_t& second) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtTestJBGetStatus");
    const auto record = EncodeJukeboxTest(kJukeboxTestStatus, jukebox);
    NetMgt_SendInstruction(handle, kJukeboxTestCode, record, "get status of jukebox test");
    std::array<std::uint8_t, kJukeboxTestStatusReplySize> reply{};
    NetMgt_ReadResult(handle, kResultArea, reply, "get status of jukebox test");
    const auto status = DecodeJukeboxTestStatus(reply);
    // Both outputs are written whatever Result holds; only the early return for a closed server
    // leaves the caller's values alone.
    position = status.Position;
    second = status.Second;
    return status.Result;
}

std::int32_t NetMgtTestJBStop(std::int16_t index, std::int32_t jukebox) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtTestJBStop");
    const auto record = EncodeJukeboxTest(kJukeboxTestStop, jukebox);
    NetMgt_SendInstruction(handle, kJukeboxTestCode, record, "stop jukebox test");
    // The stop reply is read at the size of a status reply, but only its first word is used.
    std::array<std::uint8_t, kJukeboxTestStatusReplySize> reply{};
    NetMgt_ReadResult(handle, kResultArea, reply, "stop jukebox test");
    return GetI32(reply, 0);
}

}  // namespace nimbrel
