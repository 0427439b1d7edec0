// Module Trustee: the rights a user or a group has on the network volumes of
// the selected server, shown in a grid of one row per usable volume and three
// option columns (No Access, Read Only, Read Write). The grid itself is the
// window's; this module reads and writes it through TrusteeGrid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "netmgt/objects_names.h"

namespace nimbrel::admin {

constexpr std::int16_t kRightsNone = 0;
constexpr std::int16_t kRightsReadOnly = 69;    // read, open, file scan
constexpr std::int16_t kRightsReadWrite = 255;  // all eight rights

struct TrusteeEntry {
    std::string VolumePath;  // volume name & "\"
    std::int16_t AllowedRights = 0;
    std::int16_t EffectiveRights = 0;
};

// 1-based: entry n at [n - 1]. Belongs to the information window open now.
extern std::vector<TrusteeEntry> TrusteeTable;
// A choice in a trustee grid changed since the grid was filled.
extern std::int16_t TrusteeChanged;

// 0 for type 0, 255 for types 1 and 4, 69 for any other.
std::int16_t AllowedRightsForType(std::int16_t deviceType);

// What a cell holds: no option (the volume does not offer it), offered, chosen.
enum class Mark { None, Offered, Chosen };

class TrusteeGrid {
public:
    virtual ~TrusteeGrid() = default;
    virtual int Rows() const = 0;  // heading row included
    virtual void SetRows(int rows) = 0;
    virtual std::string VolumeText(int row) const = 0;  // column 0
    virtual void SetVolumeText(int row, const std::string& text) = 0;
    virtual Mark CellMark(int row, int column) const = 0;  // columns 1..3
    virtual void SetCellMark(int row, int column, Mark mark) = 0;
};

// Fills TrusteeTable with the master volumes whose rights the object can be
// asked for; returns their number.
std::int16_t GetTrusteeRights_NetMgt(std::int16_t server, ObjectId object);
// Reads the object's rights and fills the grid (type 256 user, 512 group).
void SetGridData(std::int16_t server, std::int16_t type, const std::string& name, TrusteeGrid& grid);
// A click on a cell: the chosen mark moves there if the volume offers it.
void TrusteeGridClick(TrusteeGrid& grid, int row, int column);
// Writes back every row whose choice differs from the rights read: the
// trustee entry is removed and added again with the new mask.
void GetGridData_SetRights(std::int16_t type, const std::string& name, TrusteeGrid& grid);

}  // namespace nimbrel::admin
