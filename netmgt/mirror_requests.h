// Mirrorplex requests: copying a CD volume to the server's hard disk and the
// drive that holds the copies.
#pragma once

#include <cstdint>
#include <span>

#include "common/byte_count.h"

namespace nimbrel {

constexpr std::int16_t kMirrorStart = 0;
constexpr std::int16_t kMirrorCancel = 2;

constexpr std::size_t kMirrorDriveSize = 27;

struct MirrorDriveInfo {
    std::int32_t drive = 0;
    std::uint8_t letterCode = 0;
    ByteCount totalBytes = 0;
    ByteCount freeBytes = 0;
};
// Sizes are clusters x sectors per cluster x bytes per sector, kept whole: a
// disk past 4 GiB shows its own size, neither wrapped nor stopped at 32 bits.
MirrorDriveInfo DecodeMirrorDrive(std::span<const std::uint8_t> reply);

// Returns the 16-bit word at offset 10 of the reply.
std::int16_t NetMgtMirrorVolume(std::int16_t index, std::int16_t volumeNumber, std::int16_t subFunction,
                                std::int16_t unused = 0);
std::int16_t NetMgtSetMirrorDriveLetter(std::int16_t index, std::int16_t letterCode);
std::int16_t NetMgtGetMirrorDrivesLetter(std::int16_t index, std::int32_t& drive, std::uint8_t& letterCode,
                                         ByteCount& totalBytes, ByteCount& freeBytes);

}  // namespace nimbrel
