// Moving discs in and out of a jukebox's drives: the jukebox command 0xE800
// and its sub-functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace nimbrel {

constexpr std::uint32_t kJukeboxCommandCode = 0xE800;
constexpr std::uint16_t kJukeboxMountDisc = 1;
constexpr std::uint16_t kJukeboxMountedVolumeIndex = 2;
constexpr std::uint16_t kJukeboxDismountVolume = 3;
constexpr std::uint16_t kJukeboxReplaceVolume = 4;
constexpr std::uint16_t kJukeboxMountFromShelf = 10;
constexpr std::uint16_t kJukeboxDismountToShelf = 11;

constexpr std::size_t kJukeboxCommandSize = 24;
constexpr std::size_t kMountedVolumeIndexRequestSize = 18;  // jukebox at offset 6, unlike the others
constexpr std::size_t kMountedVolumeIndexReplySize = 8;
constexpr std::size_t kJukeboxStatusReplySize = 4;
constexpr std::size_t kJukeboxShelfReplySize = 12;

using JukeboxCommandRecord = std::array<std::uint8_t, kJukeboxCommandSize>;

// The jukebox number at offset 8, then up to two 32-bit parameters at 12 and 16.
JukeboxCommandRecord EncodeJukeboxCommand(std::uint16_t subFunction, std::int32_t jukebox,
                                          std::int32_t at12 = 0, std::int32_t at16 = 0);
std::array<std::uint8_t, kMountedVolumeIndexRequestSize> EncodeMountedVolumeIndexRequest(std::int32_t jukebox);

struct MountedVolumeIndexReply {
    std::int32_t VolumeNumber = 0;  // first word
    std::int32_t More = 0;          // second word: above 0 when more volumes follow
};
MountedVolumeIndexReply DecodeMountedVolumeIndex(std::span<const std::uint8_t> reply);

// Status words narrowed to 16 bits keep the low half.
std::int16_t NarrowStatus(std::int32_t word);

// Status of the mount (0 = the server started it); 0 when closed.
std::int16_t NetMgtJBMountDisc(std::int16_t index, std::int16_t jukebox);
// The reply's second word; the first goes to volumeNumber. 0 when closed.
std::int32_t NetMgtGetJBMountedVolumeIndex(std::int16_t index, std::int16_t jukebox, std::int32_t& volumeNumber);
// Sends and reads nothing back: 0, or 66 when closed.
std::int16_t NetMgtJBDismountVolume(std::int16_t index, std::int32_t jukebox, std::int32_t shelf,
                                    std::int32_t volumeNumber);
std::int16_t NetMgtJBReplaceVolume(std::int16_t index, std::int16_t jukebox, std::int32_t shelf,
                                   std::int32_t volumeNumber);
std::int16_t NetMgtJBMountDiscFromShelf(std::int16_t index, std::int32_t jukebox, std::int32_t shelf,
                                        std::int32_t drive);
std::int32_t NetMgtJBDismountDiscToShelf(std::int16_t index, std::int32_t jukebox, std::int32_t drive);

}  // namespace nimbrel
