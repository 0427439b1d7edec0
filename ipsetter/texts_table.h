// The IP setter's table of texts, shared ones included.
#pragma once

#include <span>

#include "common/texts.h"

namespace nimbrel::ipsetter {

std::span<const TextEntry> TarlowTexts();

}  // namespace nimbrel::ipsetter
