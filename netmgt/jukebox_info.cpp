/*
 * Asks a server for its number of jukeboxes and for the description of one of them. Encoders and
 * decoders work on byte arrays alone, and the two request functions place them around the
 * exchange: select, encode, send, read, decode. The replies come from different places, the count
 * from kJukeboxCountReply and the record from kResultArea. A record keeps the drive count as the
 * server sent it, so a walk over the drive tables should take its limit from JukeboxDrivesInTable.
 */
#include "netmgt/jukebox_info.h"

#include <algorithm>

#include "common/bytes.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/request.h"

namespace nimbrel {

namespace {
constexpr std::size_t kIdentificationWidth = 16;
constexpr std::size_t kDriveTableA = 180;
constexpr std::size_t kDriveTableB = 196;
constexpr std::size_t kDriveTableC = 212;
constexpr std::size_t kChangerAddress = 228;
// The address words and 54 unused bytes close the record: 228 + 14 + 54 = 296.
static_assert(kChangerAddress + 14 + 54 == kJukeboxRecordSize);
// The tables lie back to back, 16 bytes each, and the last ends where the address begins: 212 + 2
// * 8 = 228. A changed slot count fails here instead of silently making the tables overlap.
static_assert(kDriveTableC + 2 * kJukeboxDriveSlots == kChangerAddress);
}  // namespace

std::size_t JukeboxDrivesInTable(const JukeboxRecord& record) {
    // Negative counts must go before the cast, which would turn -1 into a huge value and so yield
    // 8. A count of 5 gives 5, and 12 gives 8.
    if (record.DriveCount <= 0) return 0;
    return std::min<std::size_t>(static_cast<std::size_t>(record.DriveCount), kJukeboxDriveSlots);
}

std::array<std::uint8_t, kJukeboxCountRequestSize> EncodeJukeboxCountRequest() {
    std::array<std::uint8_t, kJukeboxCountRequestSize> r{};
    PutU32(r, 0, kJukeboxCountCode);
    PutU16(r, 4, 1);
    return r;
}

std::int16_t DecodeJukeboxCount(std::span<const std::uint8_t> reply) {
    return static_cast<std::int16_t>(GetU32(reply, 0) & 0xFFFF);
}

std::array<std::uint8_t, kJukeboxInfoRequestSize> EncodeJukeboxInfoRequest(std::int32_t jukebox) {
    std::array<std::uint8_t, kJukeboxInfoRequestSize> r{};
    PutU32(r, 0, kJukeboxInfoCode);
    PutU16(r, 4, 3);
    PutI32(r, 6, jukebox);
    return r;
}

JukeboxRecord DecodeJukeboxRecord(std::span<const std::uint8_t> reply) {
    JukeboxRecord j;
    j.SerialCheck = GetI32(reply, 0);
    // 4 bytes not used at offset 4
    j.IdentificationA = TextWhole(reply, 8, kIdentificationWidth);
    j.IdentificationB = TextWhole(reply, 24, kIdentificationWidth);
    j.DriveCount = GetI16(reply, 40);
    j.ShelfCount = GetI16(reply, 42);
    // 132 bytes not used at offset 44
    j.ChangerKind = GetI32(reply, 176);
    // All eight slots are copied whatever DriveCount says; drive 2, for example, comes from bytes
    // 184, 200 and 216.
    for (std::size_t i = 0; i < kJukeboxDriveSlots; ++i) {
        j.DriveTableA[i] = GetI16(reply, kDriveTableA + 2 * i);
        j.DriveTableB[i] = GetI16(reply, kDriveTableB + 2 * i);
        j.DriveTableC[i] = GetI16(reply, kDriveTableC + 2 * i);
    }
    for (std::size_t i = 0; i < j.ChangerAddress.size(); ++i) {
        j.ChangerAddress[i] = GetI16(reply, kChangerAddress + 2 * i);
    }
    // 54 bytes not used at offset 242
    if (j.DriveCount > static_cast<std::int16_t>(kJukeboxDriveSlots)) {
        // The excess is logged and the record still returned: a reported count of 12 stays 12 in
        // DriveCount.
        LogError(std::nullopt, "Jukebox reports " + std::to_string(j.DriveCount) +
                                   " drives; its drive tables describe only " +
                                   std::to_string(kJukeboxDriveSlots));
    }
    return j;
}

std::int16_t NetMgtGetNumOfJukeboxes(std::int16_t index) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return 0;
    TraceScope trace(kNetWFunc, "NetMgtGetNumOfJukeboxes");
    const auto request = EncodeJukeboxCountRequest();
    NetMgt_SendInstruction(handle, kJukeboxCountCode, request, "get number of jukeboxes");
    std::array<std::uint8_t, kJukeboxCountReplySize> reply{};
    NetMgt_ReadResult(handle, kJukeboxCountReply, reply, "get number of jukeboxes");
    return DecodeJukeboxCount(reply);
}

std::int16_t NetMgtGetJukeboxInfo(std::int16_t index, std::int16_t jukebox, JukeboxRecord& record) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtGetJukeboxInfo");
    const auto request = EncodeJukeboxInfoRequest(jukebox);
    NetMgt_SendInstruction(handle, kJukeboxInfoCode, request, "get jukebox information");
    std::array<std::uint8_t, kJukeboxRecordSize> reply{};
    NetMgt_ReadResult(handle, kResultArea, reply, "get jukebox information");
    // Replaced as a whole once the reply is decoded; on the kNotOpen path the caller's record
    // stays as it was.
    record = DecodeJukeboxRecord(reply);
    return 0;
}

}  // namespace nimbrel
