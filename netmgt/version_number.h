// A server's version word as the scripts' outputs print it: 4100 and 4101
// both read "4.10" (the revision letter is left out, as it always was there).
#pragma once

#include <cstdint>
#include <string>

namespace nimbrel {

std::string VersionNumberText(std::int16_t version);

}  // namespace nimbrel
