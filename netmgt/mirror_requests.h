// Mirrorplex requests: copying a CD volume to the server's hard disk and the
// drive that holds the copies.
#pragma once

#include <cstdint>
#include <span>

namespace nimbrel {

constexpr std::int16_t kMirrorStart = 0;
constexpr std::int16_t kMirrorCancel = 2;

constexpr std::size_t kMirrorDriveSize = 27;

struct MirrorDriveInfo {
    std::int32_t drive = 0;
    std::uint8_t letterCode = 0;
    std::uint32_t totalBytes = 0;
    std::uint32_t freeBytes = 0;
};
// Sizes are clusters x sectors per cluster x bytes per sector; a product past
// 32 bits stays at the largest 32-bit value instead of wrapping.
MirrorDriveInfo DecodeMirrorDrive(std::span<const std::uint8_t> reply);

// Returns the 16-bit word at offset 10 of the reply.
std::int16_t NetMgtMirrorVolume(std::int16_t index, std::int16_t volumeNumber, std::int16_t subFunction,
                                std::int16_t unused = 0);
std::int16_t NetMgtSetMirrorDriveLetter(std::int16_t index, std::int16_t letterCode);
std::int16_t NetMgtGetMirrorDrivesLetter(std::int16_t index, std::int32_t& drive, std::uint8_t& letterCode,
                                         std::uint32_t& totalBytes, std::uint32_t& freeBytes);

}  // namespace nimbrel
