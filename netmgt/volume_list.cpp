/*
 * Gathers a server's mounted volumes into one list, passing each reply's MoreFlag back as the
 * first volume number of the next request.
 */
#include "netmgt/volume_list.h"

#include "common/long_action.h"
#include "netmgt/volume_requests.h"

namespace nimbrel {

namespace {
constexpr int kMaxPages = 4096;
}  // namespace

std::vector<VolumeRecord> ReadMountedVolumes(std::int16_t index, int mounted) {
    std::vector<VolumeRecord> volumes;
    VolumeListPage page;
    for (int pages = 0; pages < kMaxPages && static_cast<int>(volumes.size()) < mounted; ++pages) {
        // Stopped (nimbrel's Ctrl-C), the pages read so far are what there is.
        if (ActionStopped()) break;
        std::int16_t result = NetMgtGetVolumesInfo(index, page.MoreFlag, page);
        if (result != 0 && result != 1) break;
        // Empty slots do not count. The limit is checked again inside the page: with 10 mounted
        // and full pages, the second adds only 2.
        for (const VolumeRecord& v : page.Volumes)
            if (!IsEmptySlot(v) && static_cast<int>(volumes.size()) < mounted) volumes.push_back(v);
        // An all-zero reply decodes to MoreFlag 0 and ends the loop here.
        if (page.MoreFlag <= 0) break;
    }
    return volumes;
}

}  // namespace nimbrel
