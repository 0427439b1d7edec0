// The shelves scan without widgets: checking the range typed in the dialog,
// starting the scan and one poll of its progress.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace nimbrel::console {

// Shelves asked for in one status request at most.
constexpr int kShelvesPerStatusRequest = 160;
constexpr int kScanPollSeconds = 15;

struct ShelfRange {
    std::int16_t first = 0;
    std::int16_t last = 0;
};

// The range typed into From and To: the message to show when it is not whole
// numbers within 1..maxShelf with From not after To, else the range.
std::optional<std::string> CheckShelfRange(const std::string& from, const std::string& to, int maxShelf,
                                           ShelfRange& range);

struct ScanProgress {
    int percent = 0;
    int found = 0;
    bool close = false;  // finished, or the server reported a controller error
};

// One poll of a running scan (the progress window's RefreshInfo): asks the
// status in batches of 160 shelves, reports errors through the UI (a shelf's
// error once per scan, remembered in `reportedShelves`) and the completion.
ScanProgress PollShelfScan(std::int16_t index, std::int32_t jukebox, ShelfRange range,
                           std::set<int>& reportedShelves);

// Text 1920 + code, or the code itself when the bank has no text for it.
std::string ControllerErrorText(std::int32_t code);

}  // namespace nimbrel::console
