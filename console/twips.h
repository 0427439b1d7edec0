// Sizes of the console's windows are kept in twips, 15 to a pixel.
#pragma once

#include <cmath>

namespace nimbrel::console {

constexpr int kTwipsPerPixel = 15;
constexpr int Px(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }
constexpr int Twips(int pixels) { return pixels * kTwipsPerPixel; }
inline int PxRound(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

}  // namespace nimbrel::console
