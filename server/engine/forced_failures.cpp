// Failures that tests and demos force on a running server: a Mirrorplex drive
// that fills up, a copy that breaks, a jukebox controller that gives up in
// the middle of a scan, a swap-test output that shrinks or disappears.
#include <algorithm>

#include "server/engine/engine_state.h"

namespace nimbrel::sim {

namespace {

constexpr std::uint16_t kFlagCopying = 0x40;

ShelfScan* ScanOf(State& s, std::uint32_t jukebox) {
    return jukebox >= 1 && jukebox <= s.scans.size() ? &s.scans[jukebox - 1] : nullptr;
}

SwapTest* SwapTestOf(State& s, std::uint32_t jukebox) {
    return jukebox >= 1 && jukebox <= s.swapTests.size() ? &s.swapTests[jukebox - 1] : nullptr;
}

}  // namespace

bool ServerEngine::SetMirrorFreeClusters(char letter, std::uint32_t freeClusters) {
    std::lock_guard lock(mutex_);
    for (auto& d : state_->spec.mirrorDrives) {
        if (d.letter != letter) continue;
        d.freeClusters = std::min(freeClusters, d.totalClusters);
        return true;
    }
    return false;
}

bool ServerEngine::FailMirrorCopy() {
    Tick();  // catch up with the clock before changing what it drives
    std::lock_guard lock(mutex_);
    State& s = *state_;
    if (!s.mirror.running) return false;
    s.mirror.running = false;
    if (Volume* v = FindVolumeByNumber(s, s.mirror.volume)) {
        v->flags &= static_cast<std::uint16_t>(~kFlagCopying);
        v->copyProgress = -1;
    }
    ++s.eventCounter;
    return true;
}

bool ServerEngine::ForceMirrorProgress(std::int16_t value) {
    Tick();  // catch up with the clock before changing what it drives
    std::lock_guard lock(mutex_);
    State& s = *state_;
    if (!s.mirror.running) return false;
    s.mirror.forcedProgress = value;
    if (Volume* v = FindVolumeByNumber(s, s.mirror.volume)) v->copyProgress = value;
    return true;
}

bool ServerEngine::SetScanControllerError(std::uint32_t jukebox, std::uint32_t code) {
    Tick();  // catch up with the clock before changing what it drives
    std::lock_guard lock(mutex_);
    State& s = *state_;
    ShelfScan* scan = ScanOf(s, jukebox);
    if (!scan) return false;
    // Shelves not reached stay "not scanned": the controller stopped there.
    scan->running = false;
    scan->controllerError = code;
    return true;
}

bool ServerEngine::SetShelfScanError(std::uint32_t jukebox, std::uint16_t shelf, std::uint8_t code) {
    std::lock_guard lock(mutex_);
    Jukebox* jb = FindJukebox(*state_, jukebox);
    if (!jb || shelf < 1 || shelf > jb->shelves.size()) return false;
    jb->shelves[shelf - 1].scanError = code;
    return true;
}

bool ServerEngine::LoadMailSlot(std::uint32_t jukebox, std::vector<std::string> discs) {
    std::lock_guard lock(mutex_);
    Jukebox* jb = FindJukebox(*state_, jukebox);
    if (!jb) return false;
    jb->mailSlot = std::move(discs);
    return true;
}

bool ServerEngine::ChangeSwapOutput(std::uint32_t jukebox, SwapOutputChange change, std::uint32_t keepBytes) {
    Tick();  // catch up with the clock before changing what it drives
    std::lock_guard lock(mutex_);
    State& s = *state_;
    SwapTest* t = SwapTestOf(s, jukebox);
    if (!t || t->path.empty()) return false;
    switch (change) {
    case SwapOutputChange::Shrink:
        if (keepBytes < t->file.size()) t->file.resize(keepBytes);
        t->written = t->file.size();
        break;
    case SwapOutputChange::Vanish: t->hidden = true; break;
    case SwapOutputChange::Restore: t->hidden = false; break;
    }
    return true;
}

}  // namespace nimbrel::sim
