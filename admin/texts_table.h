// The administrator's table of texts: its own, the shared ones and those of
// the layers it shows (requests, discovery, network client).
#pragma once

#include <span>

#include "common/texts.h"

namespace nimbrel::admin {

std::span<const TextEntry> QuillonTexts();

}  // namespace nimbrel::admin
