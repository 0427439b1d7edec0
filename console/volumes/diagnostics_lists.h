// What the diagnostics window lists: the shelves of this jukebox that hold a
// mounted volume, the drives of its record, and the text of a refused test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "netmgt/jukebox_info.h"

namespace nimbrel::console {

struct ListItem {
    std::string text;
    int number = 0;  // the shelf or drive the item stands for
};

struct VolumeRowText {
    std::string description;  // column "Volume Path" of GridVolumes
    std::string name;         // column "Volume Name"
};

// Items "shelf)  NAME" for the rows whose description names this jukebox.
std::vector<ListItem> ShelfItems(const std::vector<VolumeRowText>& rows, int jukebox);
// Items "Drive (i)  on SCSI board b, id s, lun l", i from 1.
std::vector<ListItem> DriveItems(const JukeboxRecord& record);
// The message of a refused swap test start.
std::string SwapStartFailureText(std::int32_t status);

}  // namespace nimbrel::console
