/*
 * Translates one volume record into the texts and hidden values of a grid row. The device type
 * text is worked out first and steers the rest: it decides whether the description is a path, a
 * fixed text or built from unit, place and flags, and whether the row can be marked.
 */
#include "console/volumes/volume_rows.h"

namespace nimbrel::console {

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
    default: return "";
    }
}

bool IsFixedVolumeType(const std::string& typeText) { return typeText == "DOS" || typeText == "Virtual"; }

namespace {

std::string Description(const VolumeRecord& v, const std::string& type, const std::string& dosPath) {
    if (type == "DOS") return dosPath;
    if (type == "Virtual") return "Virtual Volume";
    const std::string unit = std::to_string(v.Unit);
    // Tested before the Mirrorplex flag, so a record with both bits (0x60) shows the progress
    // text.
    if (v.VolumeFlags & kFlagBeingCopied) return kMirrorplexProgressText;
    if (v.VolumeFlags & kFlagInMirrorplex) {
        std::string text = unit + ": as Mirrorplex Volume ";
        // The remaining flags must match exactly: 0x21 leaves 1 and gives (P), while 0x23 leaves 3
        // and gets no letter.
        switch (v.VolumeFlags & ~kFlagInMirrorplex) {
        case 1: return text + "(P)";
        case 2: return text + "(I)";
        case 4: return text + "(G)";
        case 8: return text + "(R)";
        default: return text;
        }
    }
    std::string text = unit + ":";
    // A shelf number wins over the drive role. Unit 3, JukeboxIndex 0, shelf 12 and flags 1 give
    // "3: Jukebox 1 Shelf 12 (P)".
    if (v.Shelf >= 1)
        text += " Jukebox " + std::to_string(v.JukeboxIndex + 1) + " Shelf " + std::to_string(v.Shelf) + " ";
    else if (v.DriveRole == 1)
        text += " as Master ";
    else
        text += " as Slave To " + std::to_string(v.MasterUnit) + ": ";
    switch (v.VolumeFlags) {
    case 1: return text + "(P)";
    case 2: return text + "(I)";
    case 4: return text + "(G)";
    case 8: return text + "(R)";
    default: return text;
    }
}

}  // namespace

VolumeRow MakeVolumeRow(const VolumeRecord& v, bool serverHasJukeboxes, const std::string& dosPath) {
    VolumeRow row;
    row.type = DeviceTypeText(v.DeviceType);
    row.name = VolumeNameText(v);
    row.description = Description(v, row.type, dosPath);
    row.number = v.VolumeNumber;
    row.aux = v.VolumeAux;
    row.jukebox = serverHasJukeboxes ? v.JukeboxIndex + 1 : -1;
    row.shelf = v.Shelf;
    row.markable = !IsFixedVolumeType(row.type);
    row.beingCopied = row.description == kMirrorplexProgressText;
    return row;
}

}  // namespace nimbrel::console
