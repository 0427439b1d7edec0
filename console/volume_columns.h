// The columns of a volumes grid (GridVolumes on the volumes tab, and the
// volumes popup of a user): header, widths, and one row per volume record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "netmgt/volume_description.h"
#include "netmgt/volume_records.h"

namespace nimbrel::console {

class ConsoleGrid;

// Data columns counted from the first data column; the hidden ones exist
// only in a grid with a mark column (columns 4 to 9 there).
inline constexpr int kVolumeColumnType = 0;
inline constexpr int kVolumeColumnName = 1;
inline constexpr int kVolumeColumnDescription = 2;
inline constexpr int kVolumeColumnNumber = 4;
inline constexpr int kVolumeColumnAux = 5;
inline constexpr int kVolumeColumnJukebox = 6;
inline constexpr int kVolumeColumnShelf = 7;
inline constexpr int kVolumeColumnExtra = 8;
// What the description says (VolumeKind as a number): the decisions read it,
// never the description's words, which are the bank's.
inline constexpr int kVolumeColumnKind = 9;
inline constexpr int kVolumeColumns = 10;

// Ten columns, three visible. The layout of GridVolumes against
// GridJukeboxes belongs to the volumes tab.
void SetVolumeGridInitializationProperties(ConsoleGrid& grid);

using nimbrel::DeviceTypeText;
// The words of descriptions and device types from the console's bank.
const VolumeWords& BankVolumeWords();
// The description column in the bank's words; getPath is asked for a DOS
// volume without a path given.
std::string VolumeDescription(const VolumeRecord& volume, const std::optional<std::string>& path,
                              std::string (*getPath)(std::int16_t serverIndex, std::int16_t volume),
                              std::int16_t serverIndex, const VolumeWords& words = BankVolumeWords());

struct VolumeRowOptions {
    std::int16_t serverIndex = 1;
    std::optional<std::string> path;
    std::optional<std::string> extra;
    bool hasJukeboxes = false;
};
// Appends a row unless the record's name is empty; returns the row or 0.
int AddVolumeToGrid(const VolumeRecord& volume, ConsoleGrid& grid, const VolumeRowOptions& options);
// Writes one row from a record (a new row, or one updated in place).
void ChangeVolumeGrid(const VolumeRecord& volume, ConsoleGrid& grid, int row, const VolumeRowOptions& options);

// The row is a disc on a jukebox shelf (a jukebox in column 6, a shelf of 1
// or above in column 7): the only kind of volume Replace can act on.
bool IsDiscOnShelf(const ConsoleGrid& grid, int row);

// The kind written with the row; nullopt for a row written without one.
std::optional<VolumeKind> RowKind(const ConsoleGrid& grid, int row);
// DOS and virtual volumes: never marked, dismounted, renamed, replaced or copied.
bool IsDosOrVirtual(const ConsoleGrid& grid, int row);

}  // namespace nimbrel::console
