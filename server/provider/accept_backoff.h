// accept4 for a listener that may meet the open-file limit: EMFILE (and its
// kin) would leave the listener readable and turn the poll loop into a spin.
// After such a failure the listener rests: the loop leaves it out of its
// polls until the rest is over or one of its own descriptors is closed,
// while it goes on serving the clients it has. One log line per spell.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace nimbrel::sim {

class AcceptBackoff {
public:
    using Clock = std::chrono::steady_clock;
    explicit AcceptBackoff(std::string who, std::chrono::milliseconds rest = std::chrono::milliseconds(250));

    // accept4(listenFd, nullptr, nullptr, flags): the descriptor, or -1.
    int Accept(int listenFd, int flags);
    // Whether the listener belongs in the next poll.
    bool Ready() const { return Clock::now() >= resumeAt_; }
    // Poll timeout (ms) that wakes the loop when the rest is over; `otherwise` when not resting.
    int PollTimeout(int otherwise) const;
    // A descriptor was freed: try again at once.
    void DescriptorFreed() { resumeAt_ = {}; }
    // Failed accepts for lack of descriptors, so far.
    std::uint64_t Exhausted() const { return exhausted_; }

private:
    std::string who_;
    std::chrono::milliseconds rest_;
    Clock::time_point resumeAt_{};
    bool logged_ = false;
    std::uint64_t exhausted_ = 0;
};

}  // namespace nimbrel::sim
