#include "console/volume_columns.h"

#include <cstdlib>

#include "common/helpers.h"
#include "common/texts.h"
#include "console/console_grid.h"
#include "netmgt/volume_requests.h"

namespace nimbrel::console {

void SetVolumeGridInitializationProperties(ConsoleGrid& grid) {
    const int a = grid.FirstDataColumn();
    grid.SetColumnCount(kVolumeColumns);
    grid.SetColumnWidths({1.0 / 6, 1.0 / 3, 1.0 / 2});
    const int ids[] = {1580, 1581, 1582};
    for (int i = 0; i < 3; ++i) grid.SetHeader(a + i, LoadText(ids[i]));
    for (int c = a + 3; c < kVolumeColumns; ++c) grid.HideColumn(c);
    grid.SetRow(0);
}

const VolumeWords& BankVolumeWords() {
    // Looked up once per bank and table, not at each of a list's rows.
    static VolumeWords words;
    static int offset = -1;
    static unsigned generation = 0;
    if (offset != TextBankOffset() || generation != TextTablesGeneration()) {
        words = {LoadText(1760), LoadText(1761), LoadText(1762), LoadText(1763),
                 LoadText(1764), LoadText(1765), LoadText(1766), LoadText(1767)};
        offset = TextBankOffset();
        generation = TextTablesGeneration();
    }
    return words;
}

std::string VolumeDescription(const VolumeRecord& v, const std::optional<std::string>& path,
                              std::string (*getPath)(std::int16_t, std::int16_t), std::int16_t serverIndex,
                              const VolumeWords& words) {
    // The path is asked for only when a DOS volume shows it.
    if (!path && KindOfVolume(v) == VolumeKind::Dos)
        return nimbrel::VolumeDescription(v, getPath ? getPath(serverIndex, v.VolumeNumber) : std::string(), words);
    return nimbrel::VolumeDescription(v, path.value_or(std::string()), words);
}

void ChangeVolumeGrid(const VolumeRecord& v, ConsoleGrid& grid, int row, const VolumeRowOptions& options) {
    const int a = grid.FirstDataColumn();
    // A DOS volume's path is asked of the server: before the row changes.
    const VolumeWords& words = BankVolumeWords();
    const std::string description =
        VolumeDescription(v, options.path, &NetMgtGetVolumePath, options.serverIndex, words);
    ConsoleGrid::RowChange change(grid, row);
    const VolumeKind kind = KindOfVolume(v);
    grid.SetText(row, a + kVolumeColumnType, DeviceTypeText(v.DeviceType, words));
    if (grid.HasMarkColumn() && kind != VolumeKind::Dos && kind != VolumeKind::Virtual && !grid.HasPicture(row))
        grid.SetMarkable(row);
    // The whole field, as the server stores it (with its closing ":").
    std::string name = BytesToText(v.VolumeName);
    name = name.substr(0, name.find('\0'));
    grid.SetText(row, a + kVolumeColumnName, name);
    grid.SetText(row, a + kVolumeColumnDescription, description);
    if (grid.HasMarkColumn()) {
        grid.SetText(row, kVolumeColumnNumber, std::to_string(v.VolumeNumber));
        grid.SetText(row, kVolumeColumnAux, std::to_string(v.VolumeAux));
        grid.SetText(row, kVolumeColumnJukebox, options.hasJukeboxes ? std::to_string(v.JukeboxIndex + 1) : "-1");
        grid.SetText(row, kVolumeColumnShelf, std::to_string(v.Shelf));
        grid.SetText(row, kVolumeColumnExtra, options.extra.value_or(""));
        grid.SetText(row, kVolumeColumnKind, std::to_string(static_cast<int>(kind)));
    }
}

int AddVolumeToGrid(const VolumeRecord& v, ConsoleGrid& grid, const VolumeRowOptions& options) {
    // 0 is the header's row, so it can stand for "nothing added".
    if (IsEmptySlot(v)) return 0;
    const int row = grid.AddRow();
    ChangeVolumeGrid(v, grid, row, options);
    return row;
}

// Empty cells, as in a grid without a mark column, give false.
bool IsDiscOnShelf(const ConsoleGrid& grid, int row) {
    const std::string jukebox = grid.Text(row, kVolumeColumnJukebox);
    return !jukebox.empty() && jukebox != "-1" && std::atoi(grid.Text(row, kVolumeColumnShelf).c_str()) >= 1;
}

std::optional<VolumeKind> RowKind(const ConsoleGrid& grid, int row) {
    const int kind = std::atoi(grid.Text(row, kVolumeColumnKind).c_str());
    if (kind < static_cast<int>(VolumeKind::Dos) || kind > static_cast<int>(VolumeKind::Slave)) return std::nullopt;
    return static_cast<VolumeKind>(kind);
}

bool IsDosOrVirtual(const ConsoleGrid& grid, int row) {
    const auto kind = RowKind(grid, row);
    return kind == VolumeKind::Dos || kind == VolumeKind::Virtual;
}

}  // namespace nimbrel::console
