// The words a volume is shown with: its kind and the description the
// console's volumes grid and the command line both print.
#pragma once

#include <cstdint>
#include <string>

#include "netmgt/volume_records.h"

namespace nimbrel {

// "DOS", "CD-ROM", "Virtual" ...; empty for a code without a name.
std::string DeviceTypeText(std::int16_t deviceType);

// "3: as Master (P)", "5: Jukebox 1 Shelf 12 ", "Mirrorplex Progress" ...;
// dosPath is what a DOS volume shows (its path), unused for the others.
std::string VolumeDescription(const VolumeRecord& volume, const std::string& dosPath);

}  // namespace nimbrel
