/*
 * Counts running fronts in started_, so a failure or shutdown stops just those; the front that
 * threw is not among them.
 */
#include "server/daemon/front.h"

namespace nimbrel::sim {

void FrontList::StartAll() {
    try {
        for (; started_ < fronts_.size(); ++started_) fronts_[started_]->Start();
    } catch (...) {
        StopAll();
        throw;
    }
}

void FrontList::StopAll() {
    while (started_ > 0) fronts_[--started_]->Stop();
}

}  // namespace nimbrel::sim
