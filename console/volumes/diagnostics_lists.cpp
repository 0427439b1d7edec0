/*
 * Turns plain data into the display lists of the jukebox diagnostics, with no window or server
 * call of its own. Shelves are found by parsing volume descriptions and drives by walking the
 * tables of the record; both give items whose number, not their text, tells the caller which one
 * was chosen.
 */
#include "console/volumes/diagnostics_lists.h"

#include <cctype>

namespace nimbrel::console {

std::vector<ListItem> ShelfItems(const std::vector<VolumeRowText>& rows, int jukebox) {
    // The blank after the number keeps jukebox 1 from matching "Jukebox 12 Shelf 3".
    const std::string key = "Jukebox " + std::to_string(jukebox) + " Shelf ";
    std::vector<ListItem> items;
    for (const auto& row : rows) {
        const auto at = row.description.find(key);
        if (at == std::string::npos) continue;
        std::size_t pos = at + key.size();
        int shelf = 0;
        bool digits = false;
        // Testing shelf before each digit bounds the result: 99999 may still grow to 999999, which
        // is far inside an int.
        while (pos < row.description.size() && std::isdigit(static_cast<unsigned char>(row.description[pos])) &&
               shelf < 100000) {
            shelf = shelf * 10 + (row.description[pos++] - '0');
            digits = true;
        }
        if (!digits) continue;
        items.push_back({std::to_string(shelf) + ")  " + row.name, shelf});
    }
    return items;
}

std::vector<ListItem> DriveItems(const JukeboxRecord& record) {
    std::vector<ListItem> items;
    const std::size_t drives = JukeboxDrivesInTable(record);
    for (std::size_t i = 0; i < drives; ++i) {
        // Table index 0 is shown and returned as drive 1.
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
