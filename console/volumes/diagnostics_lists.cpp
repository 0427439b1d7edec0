#include "console/volumes/diagnostics_lists.h"

namespace nimbrel::console {

std::vector<ListItem> ShelfItems(const std::vector<VolumeRowState>& rows, int jukebox) {
    std::vector<ListItem> items;
    for (const auto& row : rows)
        if (row.kind == VolumeKind::OnShelf && row.jukebox == jukebox && row.shelf >= 1)
            items.push_back({std::to_string(row.shelf) + ")  " + row.name, row.shelf});
    return items;
}

std::vector<ListItem> DriveItems(const JukeboxRecord& record) {
    std::vector<ListItem> items;
    const std::size_t drives = JukeboxDrivesInTable(record);
    for (std::size_t i = 0; i < drives; ++i) {
        const int n = static_cast<int>(i) + 1;
        items.push_back({"Drive (" + std::to_string(n) + ")  on SCSI board " + std::to_string(record.DriveTableA[i]) +
                             ", id " + std::to_string(record.DriveTableB[i]) + ", lun " +
                             std::to_string(record.DriveTableC[i]),
                         n});
    }
    return items;
}

std::string SwapStartFailureText(std::int32_t status) {
    switch (status) {
    case -1: return "The jukebox reported an error.";
    case -2: return "The jukebox reported an error while trying to mount a disc.";
    case -3:
        return "There are users connected to the server. Please make sure you are the only user connected to the "
               "server and retry the operation.";
    default: return "The server could not start the test.";
    }
}

}  // namespace nimbrel::console
