/*
 * Puts a volume's record into words. The device type is looked at first, then a running copy, and
 * only then are unit, place and flag letter joined.
 */
#include "netmgt/volume_description.h"

namespace nimbrel {

namespace {
constexpr std::int16_t kFlagHeld = 0x20;
constexpr std::int16_t kFlagCopying = 0x40;
}  // namespace

std::string DeviceTypeText(std::int16_t deviceType) {
    switch (deviceType) {
    case 1: return "DOS";
    case 2:
    case 18: return "CD-ROM";
    case 4: return "Virtual";
    case 8: return "PD";
    case 16:
    case 20: return "CDR";
    case 22: return "WORM";
    case 32: return "OPTICAL";
    default: return {};
    }
}

std::string VolumeDescription(const VolumeRecord& v, const std::string& dosPath) {
    const std::string type = DeviceTypeText(v.DeviceType);
    if (type == "DOS") return dosPath;
    if (type == "Virtual") return "Virtual Volume";
    if (v.VolumeFlags & kFlagCopying) return "Mirrorplex Progress";
    const std::string d = std::to_string(v.Unit);
    std::string text = d + ":";
    // The first match wins: held, then shelf, then drive role. Unit 5 with JukeboxIndex 0 and
    // Shelf 12 reads "5: Jukebox 1 Shelf 12 ".
    if (v.VolumeFlags & kFlagHeld)
        text = d + ": as Mirrorplex Volume ";
    else if (v.Shelf >= 1)
        text += " Jukebox " + std::to_string(v.JukeboxIndex + 1) + " Shelf " + std::to_string(v.Shelf) + " ";
    else if (v.DriveRole == 1)
        text += " as Master ";
    else
        text += " as Slave To " + std::to_string(v.MasterUnit) + ": ";
    // With the held bit masked out, a letter needs exactly one bit left: 0x21 gives "(P)", while 3
    // matches no case and adds nothing.
    switch (v.VolumeFlags & ~kFlagHeld) {
    case 1: text += "(P)"; break;
    case 2: text += "(I)"; break;
    case 4: text += "(G)"; break;
    case 8: text += "(R)"; break;
    default: break;
    }
    return text;
}

}  // namespace nimbrel
