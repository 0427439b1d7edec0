/*
 * Holds a caller until its server's delay has passed, counting waiters per server and in total
 * under one mutex. The condition variable releases that mutex while a caller sleeps, so others can
 * enter, finish or cancel.
 */
#include "server/daemon/delay_gate.h"

#include <algorithm>
#include <cerrno>

#include "server/engine/engine.h"

namespace nimbrel::sim {

DelayGate::DelayGate(DelayLimits limits) : limits_(limits) {}

int DelayGate::Wait(const std::string& server, const std::function<std::int64_t()>& delayMs) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::unique_lock lock(mutex_);
    std::size_t& mine = waiting_[server];
    if (mine >= limits_.perServer || total_ >= limits_.total) return -EIO;
    ++mine;
    ++total_;
    while (!cancelled_) {
        // delayMs runs with the mutex held, so it must not call back into this gate.
        const auto delay = std::chrono::milliseconds(std::clamp<std::int64_t>(delayMs(), 0, kMaxFaultDelayMs));
        // Counted from start each round: with 500 ms asked and 490 gone it sleeps 10; lowered to
        // 100, it leaves.
        const auto left = start + delay - Clock::now();
        if (left <= Clock::duration::zero()) break;
        wake_.wait_for(lock, std::min<Clock::duration>(left, limits_.recheck));
    }
    --mine;
    --total_;
    return 0;
}

void DelayGate::Cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    wake_.notify_all();
}

std::size_t DelayGate::Waiting() const {
    std::lock_guard lock(mutex_);
    return total_;
}

}  // namespace nimbrel::sim
