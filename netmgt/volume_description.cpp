#include "netmgt/volume_description.h"

#include "common/texts.h"

namespace nimbrel {

namespace {
constexpr std::int16_t kFlagHeld = 0x20;
constexpr std::int16_t kFlagCopying = 0x40;
}  // namespace

std::string DeviceTypeText(std::int16_t deviceType, const VolumeWords& words) {
    switch (deviceType) {
    case 1: return "DOS";
    case 2:
    case 18: return "CD-ROM";
    case 4: return words.virtualType;
    case 8: return "PD";
    case 16:
    case 20: return "CDR";
    case 22: return "WORM";
    case 32: return words.opticalType;
    default: return {};
    }
}

VolumeKind KindOfVolume(const VolumeRecord& v) {
    if (v.DeviceType == 1) return VolumeKind::Dos;
    if (v.DeviceType == 4) return VolumeKind::Virtual;
    if (v.VolumeFlags & kFlagCopying) return VolumeKind::Copying;
    if (v.VolumeFlags & kFlagHeld) return VolumeKind::Held;
    if (v.Shelf >= 1) return VolumeKind::OnShelf;
    return v.DriveRole == 1 ? VolumeKind::Master : VolumeKind::Slave;
}

const VolumeWords& EnglishVolumeWords() {
    static const VolumeWords words{"Virtual Volume",           "Mirrorplex Progress",
                                   "|1: as Mirrorplex Volume ", "|1: Jukebox |2 Shelf |3 ",
                                   "|1: as Master ",            "|1: as Slave To |2: ",
                                   "Virtual",                  "OPTICAL"};
    return words;
}

std::string VolumeDescription(const VolumeRecord& v, const std::string& dosPath, const VolumeWords& words) {
    const VolumeKind kind = KindOfVolume(v);
    const std::string unit = std::to_string(v.Unit);
    std::string text;
    switch (kind) {
    case VolumeKind::Dos: return dosPath;
    case VolumeKind::Virtual: return words.virtualVolume;
    case VolumeKind::Copying: return words.copying;
    case VolumeKind::Held: text = ReplacePlaceholders(words.held, {{"|1", unit}}); break;
    case VolumeKind::OnShelf:
        text = ReplacePlaceholders(words.onShelf, {{"|1", unit},
                                                   {"|2", std::to_string(v.JukeboxIndex + 1)},
                                                   {"|3", std::to_string(v.Shelf)}});
        break;
    case VolumeKind::Master: text = ReplacePlaceholders(words.master, {{"|1", unit}}); break;
    case VolumeKind::Slave:
        text = ReplacePlaceholders(words.slave, {{"|1", unit}, {"|2", std::to_string(v.MasterUnit)}});
        break;
    }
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
