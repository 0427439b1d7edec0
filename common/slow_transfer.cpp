#include "common/slow_transfer.h"

#include <time.h>

#include <chrono>
#include <future>

#include "common/long_action.h"

namespace nimbrel::slow_transfer_detail {
namespace {

bool g_slow = false;  // the last transfer of this action was slow
unsigned long g_action = 0;

// The coarse clock (one kernel tick of resolution, 1 to 10 ms: ample beside the 50 ms
// that make a transfer slow) costs a fifth of the precise one, read twice
// for every transfer.
std::int64_t CoarseNowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

Begun Begin() {
    if (!ActionRunning()) {
        g_slow = false;
        return {false, false, 0};
    }
    if (g_action != ActionSerial()) {  // each action starts on this thread
        g_action = ActionSerial();
        g_slow = false;
    }
    return {g_slow, true, CoarseNowNs()};
}

void End(const Begun& begun) {
    if (begun.timed) g_slow = CoarseNowNs() - begun.startNs >= std::int64_t{kSlowTransferMs} * 1'000'000;
}

void RunAside(const std::function<void()>& transfer) {
    std::future<void> done = std::async(std::launch::async, transfer);
    // The windows run while the server takes its time; an action that is
    // overdue or stopped ends at the next request, never inside this one.
    while (done.wait_for(std::chrono::milliseconds(kPulseMilliseconds)) != std::future_status::ready)
        (void)ActionPulse();
    done.get();
}

}  // namespace nimbrel::slow_transfer_detail
