// Walking the server's volume list page by page for GridVolumes.
#pragma once

#include <cstdint>
#include <functional>

#include "netmgt/volume_records.h"

namespace nimbrel::console {

struct VolumeWalk {
    int found = 0;   // volumes handed to the caller
    int pages = 0;   // pages asked for
    bool stoppedOnLoop = false;  // a MoreFlag that did not move forward ended the walk
};

// Asks pages from volume 0 while MoreFlag is above 0, hands every filled slot
// to `add` and stops once `mountedVolumes` volumes are found. `yield` runs
// before each page (the console lets window messages run there).
VolumeWalk WalkVolumeList(std::int16_t index, std::int32_t mountedVolumes,
                          const std::function<void(const VolumeRecord&)>& add,
                          const std::function<void()>& yield = {});

}  // namespace nimbrel::console
