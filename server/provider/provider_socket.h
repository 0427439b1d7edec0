// The provider's Unix-domain socket: one SOCK_SEQPACKET request, one reply
// (platform/nwcalls_proto.h, PROTOCOL.md). The pid in a request must be the
// peer's own, as the kernel reports it (SO_PEERCRED); a request naming another
// process is refused with answer 5.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <thread>

#include "common/bytes.h"
#include "server/provider/network_provider.h"

namespace nimbrel::sim {

// Decodes one request of the peer and returns the reply packet.
Bytes HandleProviderRequest(NetworkProvider& provider, std::span<const std::uint8_t> request, pid_t peerPid,
                            uid_t peerUid);

// One slow or stuck client must not hold up the others: replies go out
// without blocking, a client that lets more than maxQueuedReplies pile up
// (it sends and never reads) is dropped; at the open-file limit the listener
// rests for acceptRest while the open connections are served.
struct ProviderSocketLimits {
    std::size_t maxQueuedReplies = 8;
    std::chrono::milliseconds acceptRest{250};
};

class ProviderSocket {
public:
    ProviderSocket(NetworkProvider& provider, std::string path, ProviderSocketLimits limits = {});
    ~ProviderSocket();
    ProviderSocket(const ProviderSocket&) = delete;
    ProviderSocket& operator=(const ProviderSocket&) = delete;

    // Binds (replacing a stale socket file, mode 0600) and starts serving;
    // throws RaisedError (errno) when it cannot.
    void Start();
    void Stop();
    const std::string& Path() const { return path_; }
    // Accepts that failed for lack of descriptors, and clients dropped for not reading.
    std::uint64_t AcceptsRefused() const { return acceptsRefused_; }
    std::uint64_t ClientsDropped() const { return clientsDropped_; }

private:
    void Run();

    NetworkProvider& provider_;
    std::string path_;
    ProviderSocketLimits limits_;
    std::atomic<std::uint64_t> acceptsRefused_{0};
    std::atomic<std::uint64_t> clientsDropped_{0};
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace nimbrel::sim
