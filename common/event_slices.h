// Work done in one stretch on the program's thread (a list of answers, a
// table of rows) lets the windows run between slices of it: the caller calls
// Step() after each item, and the windows get a chance at most every
// kPulseMilliseconds. Nothing is sent or read by it, so the work's requests
// stay as they are.
#pragma once

#include <chrono>

#include "common/long_action.h"
#include "common/ui.h"

namespace nimbrel {

class EventSlices {
public:
    void Step() {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(kPulseMilliseconds)) return;
        Ui().DoEvents();
        last_ = std::chrono::steady_clock::now();
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace nimbrel
