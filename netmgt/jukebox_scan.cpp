/*
 * Starts, aborts and queries a scan over a range of jukebox shelves, using one 20-byte request
 * whose sub-function selects the action. Start and abort share ScanWithStatus, which reads a short
 * status from kResultArea, whereas the query reads a longer reply from kScanStatusReply. The first
 * two results are trimmed to 16 bits by NarrowStatus, which comes from the disc commands.
 */
#include "netmgt/jukebox_scan.h"

#include <algorithm>
#include <string>

#include "common/bytes.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/request.h"
#include "netmgt/jukebox_discs.h"

namespace nimbrel {

namespace {

std::int32_t ScanWithStatus(std::int16_t handle, const ShelfScanRecord& record, const std::string& description) {
    NetMgt_SendInstruction(handle, kShelfScanCode, record, description);
    std::array<std::uint8_t, kShelfScanReplySize> reply{};
    NetMgt_ReadResult(handle, kResultArea, reply, description);
    return GetI32(reply, 0);
}

}  // namespace

ShelfScanRecord EncodeShelfScan(std::uint16_t subFunction, std::int32_t jukebox, std::int16_t firstShelf,
                                std::int16_t lastShelf) {
    ShelfScanRecord r{};
    PutU32(r, 0, kShelfScanCode);
    PutU16(r, 4, subFunction);
    // 2 bytes zero at offset 6
    PutI32(r, 8, jukebox);
    // Two 16-bit shelf numbers share bytes 12..15, where the disc commands carry one 32-bit
    // parameter.
    PutI16(r, 12, firstShelf);
    PutI16(r, 14, lastShelf);
    // 4 bytes zero at offset 16
    return r;
}

std::int32_t DecodeScanStatus(std::span<const std::uint8_t> reply, ShelfStatusBytes& shelves) {
    // Cleared first, so that no status bytes of an earlier query can remain in the caller's array.
    shelves.fill(0);
    std::copy_n(reply.begin(), std::min(reply.size(), shelves.size()), shelves.begin());
    // This needs a reply of at least 164 bytes. Of the 168 that the query reads, the last four are
    // ignored.
    return GetI32(reply, kScanStatusShelves);
}

std::int16_t NetMgtScanShelves(std::int16_t index, std::int16_t jukebox, std::int16_t firstShelf,
                               std::int16_t lastShelf) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtScanShelves");
    return NarrowStatus(ScanWithStatus(handle, EncodeShelfScan(kShelfScanStart, jukebox, firstShelf, lastShelf),
                                       "scan shelves"));
}

std::int16_t NetMgtAbortScan(std::int16_t index, std::int32_t& jukebox) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtAbortScan");
    // An abort names just the jukebox, so both shelf fields go as 0; jukebox is read here, not
    // changed.
    return NarrowStatus(ScanWithStatus(handle, EncodeShelfScan(kShelfScanAbort, jukebox, 0, 0), "abort scan"));
}

std::int32_t NetMgtGetCurrentScanStatus(std::int16_t index, std::int32_t jukebox, std::int16_t firstShelf,
                                        std::int16_t lastShelf, ShelfStatusBytes& shelves) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtGetCurrentScanStatus");
    const auto record = EncodeShelfScan(kShelfScanStatus, jukebox, firstShelf, lastShelf);
    NetMgt_SendInstruction(handle, kShelfScanCode, record, "get scan status");
    std::array<std::uint8_t, kScanStatusReplySize> reply{};
    NetMgt_ReadResult(handle, kScanStatusReply, reply, "get scan status");
    // The word is returned in full, not narrowed. When the channel is closed, shelves is left
    // untouched, so its bytes describe this jukebox only after an exchange.
    return DecodeScanStatus(reply, shelves);
}

}  // namespace nimbrel
