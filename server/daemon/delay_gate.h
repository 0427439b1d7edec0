// The reply delay of a slow server, waited out in a FUSE worker thread.
// Workers are few: a delayed server may hold at most perServer of them at
// once and all delayed servers together at most total, so the root and the
// other servers always find one free; an access beyond that fails with EIO
// at once, as from a server that does not answer. A wait ends early when the
// server's delay is lowered (fault clear) and at shutdown.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace nimbrel::sim {

struct DelayLimits {
    std::size_t perServer = 16;
    std::size_t total = 40;
    std::chrono::milliseconds recheck{20};  // how often a wait looks at the delay again
};

class DelayGate {
public:
    explicit DelayGate(DelayLimits limits = {});

    // Waits until delayMs() (asked again while waiting, capped at
    // kMaxFaultDelayMs) has passed since the call. 0, or -EIO when no
    // waiting place is free.
    int Wait(const std::string& server, const std::function<std::int64_t()>& delayMs);
    // Ends every wait now and every later one at once.
    void Cancel();
    std::size_t Waiting() const;

private:
    DelayLimits limits_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, std::size_t> waiting_;
    std::size_t total_ = 0;
    bool cancelled_ = false;
};

}  // namespace nimbrel::sim
