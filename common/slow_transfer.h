// A transfer on a slow link must not hold the windows for its whole length.
// Inside a long action (common/long_action.h), once a transfer has taken
// kSlowTransferMs or more, the following ones run on a helper thread while
// this thread keeps giving the windows their chances (and shows the action's
// progress); a fast transfer brings the next ones back in line, so a quick
// server costs nothing extra. Only one transfer is ever in flight, in the
// order the requests make them.
#pragma once

#include <functional>

namespace nimbrel {

inline constexpr int kSlowTransferMs = 50;

// Runs transfer (which reports failures by its result, never by throwing
// across threads unless it must; a throw is passed on here).
void RunTransfer(const std::function<void()>& transfer);

}  // namespace nimbrel
