// What the diagnostics window lists: the shelves of this jukebox that hold a
// mounted volume, the drives of its record, and the text of a refused test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netmgt/jukebox_info.h"
#include "netmgt/jukebox_swaptest.h"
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
// What a drive item says: |1 the drive from 1, |2 its SCSI board, |3 id, |4 LUN.
inline constexpr const char* kEnglishDriveItem = "Drive (|1)  on SCSI board |2, id |3, lun |4";
// Items "Drive (i)  on SCSI board b, id s, lun l", i from 1, in the words given.
std::vector<ListItem> DriveItems(const JukeboxRecord& record, const std::string& words = kEnglishDriveItem);
// The message of a refused swap test start.
std::string SwapStartFailureText(std::int32_t status,
                                 const SwapTestRefusalWords& words = EnglishSwapTestRefusalWords());

// The drive item's and the refusal's words from the console's bank.
std::string BankDriveItemWords();
SwapTestRefusalWords BankSwapTestRefusalWords();

}  // namespace nimbrel::console
