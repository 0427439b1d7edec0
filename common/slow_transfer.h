// A transfer on a slow link must not hold the windows for its whole length.
// Inside a long action (common/long_action.h), once a transfer has taken
// kSlowTransferMs or more, the following ones run on a helper thread while
// this thread keeps giving the windows their chances (and shows the action's
// progress); a fast transfer brings the next ones back in line, so a quick
// server costs nothing extra. Only one transfer is ever in flight, in the
// order the requests make them.
#pragma once

#include <cstdint>
#include <functional>

namespace nimbrel {

inline constexpr int kSlowTransferMs = 50;

namespace slow_transfer_detail {

struct Begun {
    bool aside;             // run on the helper thread
    bool timed;             // inside an action: its length decides the next one's way
    std::int64_t startNs;
};
Begun Begin();
void End(const Begun& begun);
void RunAside(const std::function<void()>& transfer);

}  // namespace slow_transfer_detail

// Runs transfer (which reports failures by its result, never by throwing
// across threads unless it must; a throw is passed on here). A template so
// that the usual way, in line, wraps nothing: this runs for every transfer.
template <typename Transfer>
void RunTransfer(Transfer&& transfer) {
    const slow_transfer_detail::Begun begun = slow_transfer_detail::Begin();
    if (begun.aside) slow_transfer_detail::RunAside(std::function<void()>(std::ref(transfer)));
    else transfer();
    slow_transfer_detail::End(begun);
}

}  // namespace nimbrel
