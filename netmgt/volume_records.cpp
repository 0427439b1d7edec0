/*
 * Turns reply bytes into volume records, reading each field at a fixed offset. A list page is
 * split into slots that go through the single-record decoder, while the by-user reply has a layout
 * of its own.
 */
#include "netmgt/volume_records.h"

#include <algorithm>

#include "common/bytes.h"
#include "netmgt/request.h"

namespace nimbrel {

void DecodeVolumeRecord(std::span<const std::uint8_t> r, VolumeRecord& v) {
    v.DeviceType = GetI16(r, 0);
    v.Reserved2 = GetI16(r, 2);
    v.VolumeFlags = GetI16(r, 4);
    v.DriveRole = GetI16(r, 6);
    // Asking for no more than the array's 32 bytes keeps the copy below within bounds.
    Bytes name = GetRaw(r, 8, v.VolumeName.size());
    std::copy(name.begin(), name.end(), v.VolumeName.begin());
    v.VolumeNumber = GetI16(r, 40);
    v.MasterUnit = GetI16(r, 42);
    v.Reserved44 = GetI32(r, 44);
    v.JukeboxIndex = GetI16(r, 48);
    v.Shelf = GetI16(r, 50);
    v.VolumeAux = GetI16(r, 52);
    v.CopyProgress = GetI16(r, 54);
    v.Unit = GetI16(r, 56);
    v.Reserved58 = GetI32(r, 58);
}

void DecodeVolumeListPage(std::span<const std::uint8_t> r, VolumeListPage& page) {
    // Slot 7 starts at 7 * 62 = 434 and ends at 496, just where MoreFlag is read.
    for (std::size_t i = 0; i < kVolumesPerPage; ++i) {
        std::size_t at = i * kVolumeRecordSize;
        // A short reply leaves the slots past its end empty (zero).
        Bytes slot = GetRaw(r, at, kVolumeRecordSize);
        DecodeVolumeRecord(slot, page.Volumes[i]);
    }
    page.MoreFlag = GetI16(r, kMoreFlagOffset);
}

// The leading result word moves the fields two bytes on, but Unit stands at 44, where a shifted
// MasterUnit would be. MasterUnit, CopyProgress and Reserved58 keep what the caller's record held.
std::int16_t DecodeVolumeByUser(std::span<const std::uint8_t> r, VolumeRecord& v) {
    v.DeviceType = GetI16(r, 2);
    v.Reserved2 = GetI16(r, 4);
    v.VolumeFlags = GetI16(r, 6);
    v.DriveRole = GetI16(r, 8);
    Bytes name = GetRaw(r, 10, v.VolumeName.size());
    std::copy(name.begin(), name.end(), v.VolumeName.begin());
    v.VolumeNumber = GetI16(r, 42);
    v.Unit = GetI16(r, 44);
    v.Reserved44 = GetI32(r, 46);
    v.JukeboxIndex = GetI16(r, 50);
    v.Shelf = GetI16(r, 52);
    v.VolumeAux = GetI16(r, 54);
    // 56..63 not used; MasterUnit is not in this reply
    return GetI16(r, 0);
}

std::string VolumeNameText(const VolumeRecord& volume) {
    // A name that fills all 32 bytes has no zero byte, so the array's size ends it.
    return TextCutAtZero(volume.VolumeName, 0, volume.VolumeName.size());
}

bool IsEmptySlot(const VolumeRecord& volume) { return volume.VolumeName[0] == 0; }

}  // namespace nimbrel
