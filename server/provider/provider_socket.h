// The provider's Unix-domain socket: one SOCK_SEQPACKET request, one reply
// (platform/nwcalls_proto.h, PROTOCOL.md). The pid in a request must be the
// peer's own, as the kernel reports it (SO_PEERCRED); a request naming another
// process is refused with answer 5.
#pragma once

#include <atomic>
#include <span>
#include <string>
#include <thread>

#include "common/bytes.h"
#include "server/provider/network_provider.h"

namespace nimbrel::sim {

// Decodes one request of the peer and returns the reply packet.
Bytes HandleProviderRequest(NetworkProvider& provider, std::span<const std::uint8_t> request, pid_t peerPid,
                            uid_t peerUid);

class ProviderSocket {
public:
    ProviderSocket(NetworkProvider& provider, std::string path);
    ~ProviderSocket();
    ProviderSocket(const ProviderSocket&) = delete;
    ProviderSocket& operator=(const ProviderSocket&) = delete;

    // Binds (replacing a stale socket file, mode 0600) and starts serving;
    // throws RaisedError (errno) when it cannot.
    void Start();
    void Stop();
    const std::string& Path() const { return path_; }

private:
    void Run();

    NetworkProvider& provider_;
    std::string path_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace nimbrel::sim
