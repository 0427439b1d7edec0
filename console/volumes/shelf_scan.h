// The shelves scan without widgets: the shelf numbers typed in the dialog
// and one poll of a running scan.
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

// A shelf number as typed into From or To: its leading whole number (blanks,
// a sign and digits; 0 when there is none), like the range itself sent on
// without any further test. A number that does not fit the request's 16
// bits raises the overflow error.
std::int16_t ShelfNumberAsTyped(const std::string& text);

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
