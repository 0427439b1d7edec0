#include "console/volume_columns.h"

#include "common/helpers.h"
#include "common/texts.h"
#include "console/console_grid.h"
#include "netmgt/volume_requests.h"

namespace nimbrel::console {

void SetVolumeGridInitializationProperties(ConsoleGrid& grid) {
    const int a = grid.FirstDataColumn();
    grid.SetColumnCount(9);
    grid.SetColumnWidths({1.0 / 6, 1.0 / 3, 1.0 / 2});
    const int ids[] = {1580, 1581, 1582};
    for (int i = 0; i < 3; ++i) grid.SetHeader(a + i, LoadText(ids[i]));
    for (int c = a + 3; c < 9; ++c) grid.HideColumn(c);
    grid.SetRow(0);
}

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

std::string VolumeDescription(const VolumeRecord& v, const std::optional<std::string>& path,
                              std::string (*getPath)(std::int16_t, std::int16_t), std::int16_t serverIndex) {
    const std::string type = DeviceTypeText(v.DeviceType);
    if (type == "DOS") return path ? *path : (getPath ? getPath(serverIndex, v.VolumeNumber) : std::string());
    if (type == "Virtual") return "Virtual Volume";
    const std::string d = std::to_string(v.Unit);
    std::string text = d + ":";
    if (v.Shelf >= 1)
        text += " Jukebox " + std::to_string(v.JukeboxIndex + 1) + " Shelf " + std::to_string(v.Shelf) + " ";
    else if (v.DriveRole == 1)
        text += " as Master ";
    else
        text += " as Slave To " + std::to_string(v.MasterUnit) + ": ";
    if (v.VolumeFlags & 0x40) return "Mirrorplex Progress";
    if (v.VolumeFlags & 0x20) text = d + ": as Mirrorplex Volume ";
    switch (v.VolumeFlags & ~0x20) {
    case 1: text += "(P)"; break;
    case 2: text += "(I)"; break;
    case 4: text += "(G)"; break;
    case 8: text += "(R)"; break;
    default: break;
    }
    return text;
}

void ChangeVolumeGrid(const VolumeRecord& v, ConsoleGrid& grid, int row, const VolumeRowOptions& options) {
    const int a = grid.FirstDataColumn();
    const std::string type = DeviceTypeText(v.DeviceType);
    grid.SetText(row, a + kVolumeColumnType, type);
    if (grid.HasMarkColumn() && type != "DOS" && type != "Virtual" && !grid.HasPicture(row)) grid.SetMarkable(row);
    // The whole field, as the server stores it (with its closing ":").
    std::string name = BytesToText(v.VolumeName);
    name = name.substr(0, name.find('\0'));
    grid.SetText(row, a + kVolumeColumnName, name);
    grid.SetText(row, a + kVolumeColumnDescription,
                 VolumeDescription(v, options.path, &NetMgtGetVolumePath, options.serverIndex));
    if (grid.HasMarkColumn()) {
        grid.SetText(row, kVolumeColumnNumber, std::to_string(v.VolumeNumber));
        grid.SetText(row, kVolumeColumnAux, std::to_string(v.VolumeAux));
        grid.SetText(row, kVolumeColumnJukebox, options.hasJukeboxes ? std::to_string(v.JukeboxIndex + 1) : "-1");
        grid.SetText(row, kVolumeColumnShelf, std::to_string(v.Shelf));
        grid.SetText(row, kVolumeColumnExtra, options.extra.value_or(""));
    }
}

int AddVolumeToGrid(const VolumeRecord& v, ConsoleGrid& grid, const VolumeRowOptions& options) {
    if (IsEmptySlot(v)) return 0;
    const int row = grid.AddRow();
    ChangeVolumeGrid(v, grid, row, options);
    return row;
}

}  // namespace nimbrel::console
