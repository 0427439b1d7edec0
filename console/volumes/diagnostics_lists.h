// What the diagnostics window lists: the shelves of this jukebox that hold a
// mounted volume, the drives of its record, and the text of a refused test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netmgt/jukebox_info.h"
#include "netmgt/volume_description.h"

namespace nimbrel::console {

struct ListItem {
    std::string text;
    int number = 0;  // the shelf or drive the item stands for
};

// What a row of GridVolumes holds beside its words (its hidden columns).
struct VolumeRowState {
    std::string name;  // column "Volume Name"
    std::optional<VolumeKind> kind;
    int jukebox = -1;  // from 1; -1 on a server without jukeboxes
    int shelf = 0;
};

// Items "shelf)  NAME" for the discs on this jukebox's shelves.
std::vector<ListItem> ShelfItems(const std::vector<VolumeRowState>& rows, int jukebox);
// Items "Drive (i)  on SCSI board b, id s, lun l", i from 1.
std::vector<ListItem> DriveItems(const JukeboxRecord& record);
// The message of a refused swap test start.
std::string SwapStartFailureText(std::int32_t status);

}  // namespace nimbrel::console
