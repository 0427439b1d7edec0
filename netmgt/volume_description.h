// The words a volume is shown with: its kind and the description the
// console's volumes grid and the command line both print.
#pragma once

#include <cstdint>
#include <string>

#include "netmgt/volume_records.h"

namespace nimbrel {

// What a description says of a volume, decided from its record alone; the
// console keeps it beside the text so that no decision reads the words.
enum class VolumeKind : int {
    Dos = 1,      // its path
    Virtual,      // "Virtual Volume"
    Copying,      // being Mirrorplexed (flag 0x40)
    Held,         // held in the Mirrorplex (flag 0x20)
    OnShelf,      // a disc on a jukebox shelf
    Master,
    Slave,
};
VolumeKind KindOfVolume(const VolumeRecord& volume);

// The words of a description, one per kind: |1 is the unit, |2 the jukebox
// (from 1) or the master's unit, |3 the shelf.
struct VolumeWords {
    std::string virtualVolume;
    std::string copying;
    std::string held;
    std::string onShelf;
    std::string master;
    std::string slave;
    // The two device types named with words; the others are format names.
    std::string virtualType;  // "Virtual"
    std::string opticalType;  // "OPTICAL"
};
// What nimbrel and the exporter print, whatever the bank.
const VolumeWords& EnglishVolumeWords();

// "DOS", "CD-ROM", "Virtual" ...; empty for a code without a name.
std::string DeviceTypeText(std::int16_t deviceType, const VolumeWords& words = EnglishVolumeWords());

// "3: as Master (P)", "5: Jukebox 1 Shelf 12 ", "Mirrorplex Progress" ...;
// dosPath is what a DOS volume shows (its path), unused for the others.
std::string VolumeDescription(const VolumeRecord& volume, const std::string& dosPath,
                              const VolumeWords& words = EnglishVolumeWords());

}  // namespace nimbrel
