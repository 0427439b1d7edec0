/*
 * Carries one request packet to a Unix-domain socket and brings back one reply packet, opening a
 * new connection for each exchange. Connecting, sending and receiving share one deadline, and the
 * peer's user is checked between connecting and sending. Results are 0 or an errno value, and
 * reply stays empty unless the exchange succeeds.
 */
#include "platform/provider_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/nwcalls_proto.h"

namespace nimbrel::platform {

namespace {

// Closes the socket on every return path. Copying is disabled because two owners would close the
// same descriptor twice. A return of errno is evaluated before this destructor runs, so close
// cannot alter it.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// Waits for `events` until the deadline; 0 or an errno.
int WaitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Worked out again on each pass, so interruptions by signals do not extend the wait. The
        // cast drops fractions: with 0.9 ms left the count is 0 and the wait ends.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return ETIMEDOUT;
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ETIMEDOUT;
        // POLLHUP alone is let through, so a reply sent just before the peer closed can still be
        // read.
        if (p.revents & (POLLERR | POLLNVAL)) return EPIPE;
        return 0;
    }
}

}  // namespace

int CheckSocketPeer(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return errno;
    // Accepts a peer with this process's effective uid or root.
    return cred.uid == ::geteuid() || cred.uid == 0 ? 0 : EACCES;
}

int ProviderExchange(const std::string& socketPath, std::span<const std::uint8_t> request, Bytes& reply,
                     int timeoutMs) {
    reply.clear();
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    if (socketPath.empty()) return ENOENT;
    // The terminating zero must fit too: with a 108-byte sun_path the longest path is 107 bytes.
    if (socketPath.size() >= sizeof sa.sun_path) return ENAMETOOLONG;
    std::memcpy(sa.sun_path, socketPath.c_str(), socketPath.size() + 1);

    Fd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.Get() < 0) return errno;
    // Fixed once for the whole exchange: of 5000 ms, a connect that took 1200 leaves 3800 for the
    // rest. Values below 1 are raised to 1 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 1 ? 1 : timeoutMs);

    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        // A full backlog answers EAGAIN on a Unix socket: wait within the deadline and retry.
        for (;;) {
            if (errno != EAGAIN && errno != EINPROGRESS) return errno;
            if (int e = WaitFor(fd.Get(), POLLOUT, deadline); e != 0) return e;
            // EISCONN means an earlier attempt has already completed, so it counts as success.
            if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 || errno == EISCONN) break;
        }
    }
    // Whoever bound the path first would receive user names and passwords:
    // only a provider of this user (or root) gets the request.
    if (int e = CheckSocketPeer(fd.Get()); e != 0) return e;
    for (;;) {
        // A packet socket sends the whole request or nothing, so there is no remainder to handle.
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that could end the
        // process.
        if (::send(fd.Get(), request.data(), request.size(), MSG_NOSIGNAL) >= 0) break;
        if (errno != EAGAIN && errno != EINTR) return errno;
        if (int e = WaitFor(fd.Get(), POLLOUT, deadline); e != 0) return e;
    }
    Bytes buffer(nwproto::kMaxPacket);
    for (;;) {
        if (int e = WaitFor(fd.Get(), POLLIN, deadline); e != 0) return e;
        ssize_t n = ::recv(fd.Get(), buffer.data(), buffer.size(), 0);
        // Readiness may be gone by the time of the read; go back and wait within the same
        // deadline.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n < 0) return errno;
        // The peer closed without replying.
        if (n == 0) return EPIPE;
        buffer.resize(static_cast<std::size_t>(n));
        reply = std::move(buffer);
        return 0;
    }
}

}  // namespace nimbrel::platform
