#include "console/volumes/diagnostics_lists.h"

#include "common/texts.h"

namespace nimbrel::console {

std::vector<ListItem> ShelfItems(const std::vector<VolumeRowState>& rows, int jukebox) {
    std::vector<ListItem> items;
    for (const auto& row : rows)
        if (row.kind == VolumeKind::OnShelf && row.jukebox == jukebox && row.shelf >= 1)
            items.push_back({std::to_string(row.shelf) + ")  " + row.name, row.shelf});
    return items;
}

std::vector<ListItem> DriveItems(const JukeboxRecord& record, const std::string& words) {
    std::vector<ListItem> items;
    const std::size_t drives = JukeboxDrivesInTable(record);
    for (std::size_t i = 0; i < drives; ++i) {
        const int n = static_cast<int>(i) + 1;
        items.push_back({ReplacePlaceholders(words, {{"|1", std::to_string(n)},
                                                     {"|2", std::to_string(record.DriveTableA[i])},
                                                     {"|3", std::to_string(record.DriveTableB[i])},
                                                     {"|4", std::to_string(record.DriveTableC[i])}}),
                         n});
    }
    return items;
}

std::string SwapStartFailureText(std::int32_t status, const SwapTestRefusalWords& words) {
    return SwapTestRefusal(status, words);
}

std::string BankDriveItemWords() { return LoadText(1775); }

SwapTestRefusalWords BankSwapTestRefusalWords() {
    return {LoadText(1776), LoadText(1777), LoadText(1778), LoadText(1779), LoadText(1780)};
}

}  // namespace nimbrel::console
