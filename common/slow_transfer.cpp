#include "common/slow_transfer.h"

#include <chrono>
#include <future>

#include "common/long_action.h"

namespace nimbrel {
namespace {

using Clock = std::chrono::steady_clock;

bool g_slow = false;  // the last transfer of this action was slow
unsigned long g_action = 0;

}  // namespace

void RunTransfer(const std::function<void()>& transfer) {
    if (!ActionRunning()) {
        g_slow = false;
        transfer();
        return;
    }
    if (g_action != ActionSerial()) {  // each action starts on this thread
        g_action = ActionSerial();
        g_slow = false;
    }
    const auto start = Clock::now();
    if (!g_slow) {
        transfer();
    } else {
        std::future<void> done = std::async(std::launch::async, transfer);
        // The windows run while the server takes its time; an action that is
        // overdue or stopped ends at the next request, never inside this one.
        while (done.wait_for(std::chrono::milliseconds(kPulseMilliseconds)) != std::future_status::ready)
            (void)ActionPulse();
        done.get();
    }
    g_slow = Clock::now() - start >= std::chrono::milliseconds(kSlowTransferMs);
}

}  // namespace nimbrel
