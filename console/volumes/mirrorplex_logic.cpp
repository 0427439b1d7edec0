/*
 * Pure decisions for the mirror windows: mask to drive names, progress to bar value, result code
 * to text and refresh seconds to timer interval.
 */
#include "console/volumes/mirrorplex_logic.h"

#include <algorithm>

#include "common/texts.h"

namespace nimbrel::console {

namespace {
constexpr int kMaxDriveLetters = 26;
constexpr std::int64_t kLongestTimerMs = 30000;
}  // namespace

std::vector<std::string> DriveLettersFromMask(std::uint32_t mask) {
    std::vector<std::string> letters;
    // Stops as soon as no higher bit is left; bits 26 to 31 have no letter and are ignored.
    for (int bit = 0; bit < kMaxDriveLetters && (mask >> bit) != 0; ++bit)
        if (mask & (1u << bit)) letters.push_back(std::string(1, static_cast<char>('A' + bit)) + ":");
    return letters;
}

int ProgressBarValue(std::int16_t percent) { return std::clamp<int>(percent, 0, 100); }

std::string MirrorStartFailureText(std::int16_t result) {
    switch (result) {
    case 1: return LoadText(1606);
    case 39: return LoadText(1607);
    case 135: return LoadText(1608);
    case 183: return LoadText(1609);
    default: return LoadText(1610, {{"|1", std::to_string(result)}});
    }
}

// 30 seconds gives 30000, 31 gives tooLong and 0 gives 1000.
int MirrorTimerIntervalMs(std::int32_t refreshSeconds, int tooLong) {
    // Multiplied in 64 bits because a large setting, such as 3000000 seconds, would overflow 32.
    const std::int64_t ms = std::int64_t{refreshSeconds} * 1000;
    if (ms > kLongestTimerMs) return tooLong;
    // A setting of 0 or less would stop the timer: poll every second instead.
    return ms < 1000 ? 1000 : static_cast<int>(ms);
}

}  // namespace nimbrel::console
