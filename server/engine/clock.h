// Time source of the simulated servers. Everything that happens by itself on a
// server (copy progress, shelf scans, the swap test, reboots, dialog screens)
// is computed from NowMs(), so tests can step time and the daemon runs on the
// wall clock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace nimbrel::sim {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; never goes backwards.
    virtual std::int64_t NowMs() const = 0;
};

// Stepped by hand: tests and the daemon's "step" control command.
class ManualClock : public Clock {
public:
    explicit ManualClock(std::int64_t startMs = 0) : now_(startMs) {}
    std::int64_t NowMs() const override { return now_.load(); }
    void Advance(std::int64_t ms) {
        if (ms > 0) now_.fetch_add(ms);
    }

private:
    std::atomic<std::int64_t> now_;
};

// Monotonic real time.
class SteadyClock : public Clock {
public:
    std::int64_t NowMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

// Real time that the control interface can freeze and step: frozen, it stands
// still and moves only by Advance(); freed, it follows real time again from
// where it stood.
class SwitchableClock : public Clock {
public:
    std::int64_t NowMs() const override {
        if (frozen_.load()) return frozenAt_.load();
        return real_.NowMs() + offset_.load();
    }
    void Freeze() {
        if (!frozen_.load()) {
            frozenAt_.store(NowMs());
            frozen_.store(true);
        }
    }
    void Free() {
        if (frozen_.load()) {
            offset_.store(frozenAt_.load() - real_.NowMs());
            frozen_.store(false);
        }
    }
    bool Frozen() const { return frozen_.load(); }
    // Steps time forward, frozen or not.
    void Advance(std::int64_t ms) {
        if (ms <= 0) return;
        if (frozen_.load())
            frozenAt_.fetch_add(ms);
        else
            offset_.fetch_add(ms);
    }

private:
    SteadyClock real_;
    std::atomic<bool> frozen_{false};
    std::atomic<std::int64_t> frozenAt_{0};
    std::atomic<std::int64_t> offset_{0};
};

}  // namespace nimbrel::sim
