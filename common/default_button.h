// A flag added to a message style (common/ui.h): the second button is the
// default, so that Enter answers a harmful question with its safe choice
// (No, Cancel).
#pragma once

namespace nimbrel {

inline constexpr int kStyleDefaultSecond = 256;

}  // namespace nimbrel
