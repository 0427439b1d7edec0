/*
 * Carries an object's volume rights from the server to a grid and back. SetGridData finds the
 * object, has GetTrusteeRights_NetMgt fill TrusteeTable, and marks one grid row per entry.
 * TrusteeGridClick moves the chosen mark and sets TrusteeChanged, without which
 * GetGridData_SetRights writes nothing. Grid row i belongs to TrusteeTable[i - 1], so the table
 * and the grid must not be refilled separately between loading and saving.
 */
#include "admin/core/trustee.h"

#include <algorithm>

#include "admin/core/global.h"
#include "common/trace.h"
#include "netmgt/objects_trustees.h"
#include "netmgt/server_table.h"
#include "netmgt/volume_records.h"
#include "netmgt/volume_requests.h"

namespace nimbrel::admin {

std::vector<TrusteeEntry> TrusteeTable;
std::int16_t TrusteeChanged = 0;

namespace {

constexpr const char* kModule = "Trustee";
constexpr std::int16_t kMasterDrive = 1;

// Column of the chosen option for a mask, given what the volume allows.
int ChosenColumn(std::int16_t rights) {
    // Expects rights already reduced to the low two bits: 0 is No Access, 1 Read Only, and 2 or 3
    // Read Write.
    if (rights == 0) return 1;
    if (rights == 1) return 2;
    return 3;
}

std::int16_t MaskOfRow(const TrusteeGrid& grid, int row, std::int16_t allowed) {
    // Checks from the widest option down; a row with no chosen cell falls back to what the volume
    // allows.
    if (grid.CellMark(row, 3) == Mark::Chosen) return kRightsReadWrite;
    if (grid.CellMark(row, 2) == Mark::Chosen) return kRightsReadOnly;
    if (grid.CellMark(row, 1) == Mark::Chosen) return kRightsNone;
    return allowed;
}

}  // namespace

std::int16_t AllowedRightsForType(std::int16_t deviceType) {
    if (deviceType == 0) return kRightsNone;
    if (deviceType == 1 || deviceType == 4) return kRightsReadWrite;
    return kRightsReadOnly;
}

std::int16_t GetTrusteeRights_NetMgt(std::int16_t server, ObjectId object) {
    TraceScope trace(kModule, "GetTrusteeRights_NetMgt");
    TrusteeTable.clear();
    std::int16_t index = server;
    const std::int16_t n = NetMgtGetCurrentNumberOFVolumes(index);
    if (n <= 0) return 0;
    TrusteeTable.reserve(static_cast<std::size_t>(n));
    std::int16_t first = 0;
    // Bounded: a server whose pages never end must not hang the window.
    for (int pages = 0; pages <= n; ++pages) {
        VolumeListPage page;
        NetMgtGetVolumesInfo(server, first, page);
        if (page.MoreFlag < 0) break;
        std::int16_t next = page.MoreFlag;
        for (const VolumeRecord& volume : page.Volumes) {
            // An empty slot ends the whole listing: the break leaves only this page, and next = 0
            // stops the outer loop.
            if (IsEmptySlot(volume)) {
                next = 0;
                break;
            }
            if (volume.DriveRole != kMasterDrive) continue;
            const std::string path = VolumeNameText(volume) + "\\";
            std::int16_t rights = 0;
            if (NetMgtGetObjectEffectiveRights(server, object, path, rights) == 0)
                TrusteeTable.push_back({path, AllowedRightsForType(volume.DeviceType), rights});
        }
        // The next page must start beyond this one, otherwise the same volumes would be listed
        // again.
        if (next <= 0 || next <= first) break;
        first = next;
    }
    LogLine("Returned: numRights=" + std::to_string(TrusteeTable.size()));
    return static_cast<std::int16_t>(TrusteeTable.size());
}

void SetGridData(std::int16_t server, std::int16_t type, const std::string& name, TrusteeGrid& grid) {
    TraceScope trace(kModule, "SetGridData");
    ObjectId object = 0;
    LastResult = NetMgtGetObjectID(server, name, type, object);
    // An object the server does not know gets an empty grid, not rows of object 0.
    if (LastResult != 0 || object == 0) {
        TrusteeTable.clear();
        grid.SetRows(1);
        return;
    }
    const std::int16_t k = GetTrusteeRights_NetMgt(server, object);
    grid.SetRows(k + 1);
    for (int i = 1; i <= k; ++i) {
        const TrusteeEntry& entry = TrusteeTable[i - 1];
        grid.SetVolumeText(i, entry.VolumePath);
        // The low two bits tell the three masks apart: 255 gives 3, 69 gives 1 and 0 gives 0.
        // Column 2 therefore needs at least 1, and column 3 more than 1.
        const int allowed = entry.AllowedRights & 3;
        for (int column = 1; column <= 3; ++column) {
            const bool offered = column == 1 || (column == 2 && allowed > 0) || (column == 3 && allowed > 1);
            grid.SetCellMark(i, column, offered ? Mark::Offered : Mark::None);
        }
        // Masking keeps the mark on an offered column: rights 255 on a volume that allows 69 give
        // 255 & 1 = 1, so column 2 is chosen, not column 3.
        grid.SetCellMark(i, ChosenColumn(static_cast<std::int16_t>(entry.EffectiveRights & allowed)), Mark::Chosen);
    }
}

void TrusteeGridClick(TrusteeGrid& grid, int row, int column) {
    if (row < 1 || column < 1 || column > 3 || row >= grid.Rows()) return;
    if (grid.CellMark(row, column) == Mark::None) return;
    // Demotes the other offered cells first, so the row keeps a single chosen mark; cells without
    // an option stay empty.
    for (int c = 1; c <= 3; ++c)
        if (c != column && grid.CellMark(row, c) != Mark::None) grid.SetCellMark(row, c, Mark::Offered);
    grid.SetCellMark(row, column, Mark::Chosen);
    TrusteeChanged = -1;
}

void GetGridData_SetRights(std::int16_t type, const std::string& name, TrusteeGrid& grid) {
    if (!TrusteeChanged) return;
    if (SelectedServer < 1 || SelectedServer >= static_cast<std::int16_t>(ServerStructure.size()) ||
        ServerStructure[SelectedServer].ProtocolHandle == 0)
        return;
    TraceScope trace(kModule, "GetGridData_SetRights");
    ObjectId object = 0;
    NetMgtGetObjectID(SelectedServer, name, type, object);
    if (object == 0) return;
    // Leaves out the heading row: a grid of 4 rows has at most 3 to write.
    const int rows = std::min<int>(grid.Rows() - 1, static_cast<int>(TrusteeTable.size()));
    for (int i = 1; i <= rows; ++i) {
        const TrusteeEntry& entry = TrusteeTable[i - 1];
        const std::int16_t mask = MaskOfRow(grid, i, entry.AllowedRights);
        // Compares within what the volume allows: rights 255 on a Read Only volume give 255 & 69 =
        // 69, which equals the Read Only mask, so nothing is sent.
        if ((entry.EffectiveRights & entry.AllowedRights) == mask) continue;
        const std::string path = grid.VolumeText(i);
        // The removal must come first, or it would take away the entry just added. No Access is
        // also written, as an entry with mask 0.
        LastResult = NetMgtDeleteTrusteeFromObject(SelectedServer, object, path);
        LastResult = NetMgtAddTrusteeToObject(SelectedServer, object, path, mask);
    }
}

}  // namespace nimbrel::admin
