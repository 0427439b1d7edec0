// The console's table of texts, shared ones and those of the layers included.
#pragma once

#include <span>

#include "common/texts.h"

namespace nimbrel::console {

std::span<const TextEntry> CorvaneTexts();

}  // namespace nimbrel::console
