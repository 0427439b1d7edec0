// Every mounted volume of a server, page after page of the volume list.
#pragma once

#include <cstdint>
#include <vector>

#include "netmgt/volume_records.h"

namespace nimbrel {

// Stops after `mounted` volumes (the server information's count), at the
// last page, or after a bounded number of pages, so a server whose pages
// never end cannot hold the caller for ever.
std::vector<VolumeRecord> ReadMountedVolumes(std::int16_t index, int mounted);

}  // namespace nimbrel
