/*
 * Asks a server to copy a volume or to change the drive letter for the copies, and reads back that
 * drive's letter and sizes. Each call selects the server first and then works through
 * CurrentHandle, not through the returned handle, so no other server may be selected between the
 * steps. The two requests that change something return a word from a 20-byte reply, while the
 * query sends no instruction and only reads and decodes the drive record.
 */
#include "netmgt/mirror_requests.h"

#include "common/bytes.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/request.h"
#include "netmgt/server_table.h"

namespace nimbrel {

namespace {

constexpr std::uint32_t kCodeMirror = 0xDBDE;
constexpr std::size_t kMirrorSize = 20;
constexpr std::size_t kMirrorResultOffset = 10;
constexpr std::uint32_t kCodeMirrorDrive = 0xDFDE;

}  // namespace

MirrorDriveInfo DecodeMirrorDrive(std::span<const std::uint8_t> r) {
    MirrorDriveInfo info;
    // 0..5 not used
    info.drive = GetI32(r, 6);
    info.letterCode = GetU8(r, 10);
    // The letter code is a single byte, so the four words after it start at the odd offsets 11,
    // 15, 19 and 23 and end exactly at byte 27, the record size. Free clusters come before total
    // clusters.
    std::uint32_t sectorsPerCluster = GetU32(r, 11);
    std::uint32_t bytesPerSector = GetU32(r, 15);
    std::uint32_t freeClusters = GetU32(r, 19);
    std::uint32_t totalClusters = GetU32(r, 23);
    // The factors are passed on separately because their product can exceed 32 bits: 2,000,000
    // clusters of 8 sectors of 512 bytes make 8,192,000,000 bytes.
    info.totalBytes = ClusterBytes(totalClusters, sectorsPerCluster, bytesPerSector);
    info.freeBytes = ClusterBytes(freeClusters, sectorsPerCluster, bytesPerSector);
    return info;
}

std::int16_t NetMgtMirrorVolume(std::int16_t index, std::int16_t volumeNumber, std::int16_t subFunction,
                                std::int16_t) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtMirrorVolume");
    Bytes request = Instruction(kMirrorSize, kCodeMirror, static_cast<std::uint16_t>(subFunction));
    // The 16-bit volume number is widened with its sign to fill the four-byte field.
    PutI32(request, 6, volumeNumber);
    NetMgt_SendInstruction(CurrentHandle, kCodeMirror, request, "Mirrorplex volume");
    Bytes reply(kMirrorSize, 0);
    NetMgt_ReadResult(CurrentHandle, kCodeMirror, reply, "Mirrorplex volume");
    return GetI16(reply, kMirrorResultOffset);
}

std::int16_t NetMgtSetMirrorDriveLetter(std::int16_t index, std::int16_t letterCode) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtSetMirrorDriveLetter");
    Bytes request = Instruction(kMirrorDriveSize, kCodeMirrorDrive);
    // The cast keeps the low byte only and the other three bytes of the field become zero, so
    // 0x0144 is sent as 0x44.
    PutU32(request, 6, static_cast<std::uint8_t>(letterCode));
    NetMgt_SendInstruction(CurrentHandle, kCodeMirrorDrive, request, "set Mirrorplex drive letter");
    Bytes reply(kMirrorSize, 0);
    // The result is read under kCodeMirror, not under the code just sent: a read at
    // kCodeMirrorDrive gives the 27-byte drive record, where offset 10 holds the letter code.
    NetMgt_ReadResult(CurrentHandle, kCodeMirror, reply, "set Mirrorplex drive letter");
    return GetI16(reply, kMirrorResultOffset);
}

std::int16_t NetMgtGetMirrorDrivesLetter(std::int16_t index, std::int32_t& drive, std::uint8_t& letterCode,
                                         ByteCount& totalBytes, ByteCount& freeBytes) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtGetMirrorDrivesLetter");
    Bytes reply(kMirrorDriveSize, 0);
    NetMgt_ReadResult(CurrentHandle, kCodeMirrorDrive, reply, "get Mirrorplex drive letter");
    MirrorDriveInfo info = DecodeMirrorDrive(reply);
    drive = info.drive;
    letterCode = info.letterCode;
    totalBytes = info.totalBytes;
    freeBytes = info.freeBytes;
    // Here 0 means that the server was open and the outputs were filled. With kNotOpen all four
    // keep the caller's values.
    return 0;
}

}  // namespace nimbrel
