// What the Mirrorplex windows decide without widgets: the drive list, the
// progress shown and the texts of a refused start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel::console {

// "A:", "B:" ... for each set bit of the mask, lowest first (at most 26).
std::vector<std::string> DriveLettersFromMask(std::uint32_t mask);
// The bar's value for a CopyProgress: 0..100, larger values shown as 100.
int ProgressBarValue(std::int16_t percent);
// The message of a refused start (result not 0) for the volume name.
std::string MirrorStartFailureText(std::int16_t result);
// The timer interval in ms while a copy runs: refresh seconds x 1000, or
// `tooLong` when that would exceed 30 seconds.
int MirrorTimerIntervalMs(std::int32_t refreshSeconds, int tooLong);

}  // namespace nimbrel::console
