#include "console/volumes/volume_walk.h"

#include "common/long_action.h"
#include "common/trace.h"
#include "netmgt/volume_requests.h"

namespace nimbrel::console {

VolumeWalk WalkVolumeList(std::int16_t index, std::int32_t mountedVolumes,
                          const std::function<void(const VolumeRecord&)>& add, const std::function<void()>& yield) {
    VolumeWalk walk;
    VolumeListPage page;
    page.MoreFlag = 0;
    std::int32_t lastFirst = -1;
    do {
        // Volume numbers only grow from page to page; a server that answers
        // otherwise would keep the console asking for ever.
        if (page.MoreFlag <= lastFirst) {
            walk.stoppedOnLoop = true;
            LogLine("Volume list: MoreFlag " + std::to_string(page.MoreFlag) + " does not move on; list ends here");
            break;
        }
        lastFirst = page.MoreFlag;
        if (yield) yield();
        if (ActionStopped()) break;  // the volumes so far stay
        ActionRows(walk.found, mountedVolumes);
        const std::int16_t result = NetMgtGetVolumesInfo(index, page.MoreFlag, page);
        ++walk.pages;
        if (result != 0 && result != 1) break;
        for (const VolumeRecord& v : page.Volumes) {
            if (!IsEmptySlot(v)) {
                add(v);
                ++walk.found;
            }
            if (walk.found >= mountedVolumes) return walk;
        }
    } while (page.MoreFlag > 0);
    return walk;
}

}  // namespace nimbrel::console
