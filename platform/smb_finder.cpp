/*
 * Holds one process-wide finder, which SetSmbServerFinder replaces and FindSmbServers runs,
 * guarded by one mutex.
 */
#include "platform/smb_finder.h"

#include <mutex>

namespace nimbrel::platform {

namespace {

std::mutex& FinderMutex() {
    static std::mutex m;
    return m;
}
SmbServerFinder& Finder() {
    static SmbServerFinder f;
    return f;
}

}  // namespace

void SetSmbServerFinder(SmbServerFinder finder) {
    std::lock_guard lock(FinderMutex());
    Finder() = std::move(finder);
}

std::vector<FoundSmbServer> FindSmbServers() {
    SmbServerFinder finder;
    {
        // Only the copy is made under the lock: a slow search blocks nobody, and a finder may
        // itself call SetSmbServerFinder.
        std::lock_guard lock(FinderMutex());
        finder = Finder();
    }
    return finder ? finder() : std::vector<FoundSmbServer>{};
}

}  // namespace nimbrel::platform
