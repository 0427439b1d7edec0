// The disc-swapping test of a jukebox: start, stop and its output file.
#pragma once

#include <cstdint>

#include "cli/context.h"

namespace nimbrel::cli {

void SwapTest(Context& c, std::int16_t jukebox);

}  // namespace nimbrel::cli
