// The volume records of the catalogue: one volume (62 bytes), a page of
// eight, and the reply of "get volume list by user" moved into a volume.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace nimbrel {

struct VolumeRecord {
    std::int16_t DeviceType = 0;  // 1 DOS, 2/18 CD-ROM, 4 Virtual, 8 PD, 16/20 CDR, 22 WORM, 32 OPTICAL
    std::int16_t Reserved2 = 0;
    std::int16_t VolumeFlags = 0;  // 0x40 being cached, 0x20 in the Mirrorplex
    std::int16_t DriveRole = 0;    // 1 master, else slave of MasterUnit
    std::array<std::uint8_t, 32> VolumeName{};  // wire bytes; a first zero byte = empty slot
    std::int16_t VolumeNumber = 0;
    std::int16_t MasterUnit = 0;
    std::int32_t Reserved44 = 0;
    std::int16_t JukeboxIndex = 0;  // from 0
    std::int16_t Shelf = 0;
    std::int16_t VolumeAux = 0;     // busy count
    std::int16_t CopyProgress = 0;  // 0..100 percent, negative = failed
    std::int16_t Unit = 0;
    std::int32_t Reserved58 = 0;
};

constexpr std::size_t kVolumeRecordSize = 62;
constexpr std::size_t kVolumesPerPage = 8;
constexpr std::size_t kVolumeListPageSize = 498;
constexpr std::size_t kMoreFlagOffset = 496;
constexpr std::size_t kVolumeByUserSize = 64;
static_assert(kVolumesPerPage * kVolumeRecordSize + 2 == kVolumeListPageSize);
static_assert(kMoreFlagOffset == kVolumesPerPage * kVolumeRecordSize);

struct VolumeListPage {
    std::array<VolumeRecord, kVolumesPerPage> Volumes{};
    std::int16_t MoreFlag = 0;  // first volume of the next page; <= 0 when none
};

void DecodeVolumeRecord(std::span<const std::uint8_t> reply, VolumeRecord& volume);
void DecodeVolumeListPage(std::span<const std::uint8_t> reply, VolumeListPage& page);
// Returns the reply's result word (0, or 1 when more volumes follow).
std::int16_t DecodeVolumeByUser(std::span<const std::uint8_t> reply, VolumeRecord& volume);

// The volume name as text, cut at its first zero byte ("" when it has none).
std::string VolumeNameText(const VolumeRecord& volume);
bool IsEmptySlot(const VolumeRecord& volume);

}  // namespace nimbrel
