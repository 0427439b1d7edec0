// What a row of GridVolumes shows for a volume record: the device type, the
// name and the description, and the hidden data columns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "netmgt/volume_records.h"

namespace nimbrel::console {

constexpr std::int16_t kFlagBeingCopied = 0x40;
constexpr std::int16_t kFlagInMirrorplex = 0x20;
constexpr const char* kMirrorplexProgressText = "Mirrorplex Progress";

// "DOS", "CD-ROM", ... or "" for a code without a name.
std::string DeviceTypeText(std::int16_t deviceType);
// A row that can never be marked, dismounted, renamed or replaced.
bool IsFixedVolumeType(const std::string& typeText);

struct VolumeRow {
    std::string type;         // column 1
    std::string name;         // column 2: the whole name field ("NAME:")
    std::string description;  // column 3
    std::int16_t number = 0;  // column 4
    std::int16_t aux = 0;     // column 5
    std::int32_t jukebox = -1;  // column 6: JukeboxIndex + 1 on a server with jukeboxes, else -1
    std::int16_t shelf = 0;   // column 7
    bool markable = false;    // gets a mark picture in column 0
    bool beingCopied = false; // the row of a running Mirrorplex
};

// dosPath: the path of a DOS volume (asked of the server by the caller).
VolumeRow MakeVolumeRow(const VolumeRecord& volume, bool serverHasJukeboxes, const std::string& dosPath);

}  // namespace nimbrel::console
