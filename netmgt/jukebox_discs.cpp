/*
 * Encodes jukebox commands as small binary records, sends them under one instruction code and
 * reads the answers from the result area. Each request selects its server first and keeps the
 * returned handle for the whole exchange. Four of them go through CommandWithStatus, which returns
 * the first word of the reply. NetMgtGetJBMountedVolumeIndex does its own exchange because its
 * request has another layout and it needs two reply words, and NetMgtJBDismountVolume sends
 * without reading.
 */
#include "netmgt/jukebox_discs.h"

#include <string>

#include "common/bytes.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/request.h"

namespace nimbrel {

namespace {

// Sends a 24-byte jukebox command and reads the reply's first word.
std::int32_t CommandWithStatus(std::int16_t handle, const JukeboxCommandRecord& record, std::size_t replySize,
                               const std::string& description) {
    NetMgt_SendInstruction(handle, kJukeboxCommandCode, record, description);
    // replySize must lie between 4 and 12: more would overrun this buffer, and fewer would leave
    // part of the first word at zero.
    std::array<std::uint8_t, kJukeboxShelfReplySize> reply{};
    NetMgt_ReadResult(handle, kResultArea, std::span<std::uint8_t>(reply).first(replySize), description);
    return GetI32(reply, 0);
}

}  // namespace

JukeboxCommandRecord EncodeJukeboxCommand(std::uint16_t subFunction, std::int32_t jukebox, std::int32_t at12,
                                          std::int32_t at16) {
    JukeboxCommandRecord r{};
    PutU32(r, 0, kJukeboxCommandCode);
    PutU16(r, 4, subFunction);
    // 2 bytes zero at offset 6
    PutI32(r, 8, jukebox);
    // What these two slots carry depends on the sub-function: shelf and volume number for dismount
    // and replace, shelf and drive for a mount from a shelf, the drive alone at 12 for a dismount
    // to a shelf.
    PutI32(r, 12, at12);
    PutI32(r, 16, at16);
    // 4 bytes zero at offset 20
    return r;
}

std::array<std::uint8_t, kMountedVolumeIndexRequestSize> EncodeMountedVolumeIndexRequest(std::int32_t jukebox) {
    std::array<std::uint8_t, kMountedVolumeIndexRequestSize> r{};
    PutU32(r, 0, kJukeboxCommandCode);
    PutU16(r, 4, kJukeboxMountedVolumeIndex);
    // Starts right after the sub-function, where the 24-byte records have padding; bytes 10..17
    // stay zero.
    PutI32(r, 6, jukebox);
    return r;
}

MountedVolumeIndexReply DecodeMountedVolumeIndex(std::span<const std::uint8_t> reply) {
    return {GetI32(reply, 0), GetI32(reply, 4)};
}

// 65535 becomes -1, and 65536 becomes 0 because its low half is zero.
std::int16_t NarrowStatus(std::int32_t word) {
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(word) & 0xFFFF);
}

std::int16_t NetMgtJBMountDisc(std::int16_t index, std::int16_t jukebox) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return 0;
    TraceScope trace(kNetWFunc, "NetMgtJBMountDisc");
    const auto record = EncodeJukeboxCommand(kJukeboxMountDisc, jukebox);
    return NarrowStatus(CommandWithStatus(handle, record, kJukeboxStatusReplySize, "mount volume"));
}

std::int32_t NetMgtGetJBMountedVolumeIndex(std::int16_t index, std::int16_t jukebox, std::int32_t& volumeNumber) {
    const std::int16_t handle = SelectServer(index);
    // The 0 for a closed channel also ends a loop that continues while the result is above 0;
    // volumeNumber then keeps its old value.
    if (handle == 0) return 0;
    TraceScope trace(kNetWFunc, "NetMgtGetJBMountedVolumeIndex");
    const auto record = EncodeMountedVolumeIndexRequest(jukebox);
    NetMgt_SendInstruction(handle, kJukeboxCommandCode, record, "mount volume");
    std::array<std::uint8_t, kMountedVolumeIndexReplySize> reply{};
    NetMgt_ReadResult(handle, kResultArea, reply, "mount volume");
    const auto decoded = DecodeMountedVolumeIndex(reply);
    volumeNumber = decoded.VolumeNumber;
    return decoded.More;
}

std::int16_t NetMgtJBDismountVolume(std::int16_t index, std::int32_t jukebox, std::int32_t shelf,
                                    std::int32_t volumeNumber) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtJBDismountVolume");
    const auto record = EncodeJukeboxCommand(kJukeboxDismountVolume, jukebox, shelf, volumeNumber);
    NetMgt_SendInstruction(handle, kJukeboxCommandCode, record, "dismount volume");
    return 0;
}

std::int16_t NetMgtJBReplaceVolume(std::int16_t index, std::int16_t jukebox, std::int32_t shelf,
                                   std::int32_t volumeNumber) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtJBReplaceVolume");
    const auto record = EncodeJukeboxCommand(kJukeboxReplaceVolume, jukebox, shelf, volumeNumber);
    return NarrowStatus(CommandWithStatus(handle, record, kJukeboxStatusReplySize, "replace volume"));
}

std::int16_t NetMgtJBMountDiscFromShelf(std::int16_t index, std::int32_t jukebox, std::int32_t shelf,
                                        std::int32_t drive) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtJBMountDiscFromShelf");
    const auto record = EncodeJukeboxCommand(kJukeboxMountFromShelf, jukebox, shelf, drive);
    // The status is still the first word; the other 8 of the 12 reply bytes are read and dropped.
    return NarrowStatus(CommandWithStatus(handle, record, kJukeboxShelfReplySize, "mount disc from shelf"));
}

std::int32_t NetMgtJBDismountDiscToShelf(std::int16_t index, std::int32_t jukebox, std::int32_t drive) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtJBDismountDiscToShelf");
    // The drive takes the slot at 12, and the one at 16 defaults to zero. The status goes back as
    // the full 32-bit word, whereas the mount and replace functions narrow it.
    const auto record = EncodeJukeboxCommand(kJukeboxDismountToShelf, jukebox, drive);
    return CommandWithStatus(handle, record, kJukeboxShelfReplySize, "dismount disc to shelf");
}

}  // namespace nimbrel
