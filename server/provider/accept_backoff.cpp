/*
 * Wraps accept4 so that running out of descriptors or memory starts a timed rest, which Ready and
 * PollTimeout read back through the shared resumeAt_.
 */
#include "server/provider/accept_backoff.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

namespace nimbrel::sim {

AcceptBackoff::AcceptBackoff(std::string who, std::chrono::milliseconds rest) : who_(std::move(who)), rest_(rest) {}

int AcceptBackoff::Accept(int listenFd, int flags) {
    int fd = ::accept4(listenFd, nullptr, nullptr, flags);
    if (fd >= 0) {
        logged_ = false;
        return fd;
    }
    const int e = errno;
    // Other errors, such as EAGAIN, also give -1 but start no rest, so the listener stays in the
    // next poll.
    if (e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM) {
        ++exhausted_;
        resumeAt_ = Clock::now() + rest_;
        if (!logged_) {
            std::cerr << "nimbrel-server: " << who_ << ": cannot accept a connection (" << std::strerror(e)
                      << "); new connections wait, the open ones are served" << std::endl;
            logged_ = true;
        }
    }
    return -1;
}

int AcceptBackoff::PollTimeout(int otherwise) const {
    auto now = Clock::now();
    if (now >= resumeAt_) return otherwise;
    // The cast rounds down, hence the extra millisecond: 0.4 ms left gives 1, not a zero timeout
    // that returns at once.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(resumeAt_ - now).count() + 1;
    return otherwise < 0 ? static_cast<int>(left) : std::min(otherwise, static_cast<int>(left));
}

}  // namespace nimbrel::sim
