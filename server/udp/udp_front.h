// Sockets of the datagram side: every simulated server listens on the
// datagram port of its own loopback address, all of them hear the broadcast
// address through one shared socket, and each sends its replies and
// announcements to the broadcast address and port from its own address.
// Nothing is bound or sent outside 127.0.0.0/8: other addresses are refused.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "datagram/format.h"
#include "server/engine/engine.h"
#include "server/udp/responder.h"

namespace nimbrel::sim {

struct UdpOptions {
    // Server i (scenario order) binds firstAddress + i.
    std::string firstAddress = "127.0.0.2";
    std::string broadcastAddress = "127.255.255.255";
    std::uint16_t port = datagram::kDefaultPort;
    // How often announcements due after a reboot are looked for.
    std::int64_t pollMs = 100;
};

class UdpFront {
public:
    // servers: usually Simulator::Servers(), in scenario order (not owned).
    // Throws RaisedError when an address is not a loopback address, or when
    // the servers would run past 127.255.255.254.
    UdpFront(std::vector<ServerEngine*> servers, UdpOptions options);
    ~UdpFront();
    UdpFront(const UdpFront&) = delete;
    UdpFront& operator=(const UdpFront&) = delete;

    // Binds every server's sockets and starts the thread; throws RaisedError
    // (errno) when a socket cannot be bound.
    void Start();
    void Stop();

    const UdpOptions& Options() const { return options_; }
    // The responder of a server (by any of its names), or nullptr.
    DatagramResponder* Responder(const std::string& serverName) const;
    // The loopback address a server binds, as text; empty if unknown.
    std::string AddressOf(const std::string& serverName) const;

private:
    struct Endpoint;
    struct Pending;
    void Run();
    void SendDue(std::vector<Pending>& queue);
    void Receive(Endpoint& endpoint, std::vector<Pending>& queue);
    void ReceiveBroadcasts(std::vector<Pending>& queue);
    void CloseSockets();
    void Schedule(Endpoint& endpoint, std::vector<Outgoing> out, std::vector<Pending>& queue);

    Endpoint* Find(const std::string& serverName) const;

    std::vector<ServerEngine*> servers_;
    UdpOptions options_;
    datagram::Ipv4Address first_{};
    datagram::Ipv4Address broadcast_{};
    std::vector<std::unique_ptr<Endpoint>> endpoints_;
    int broadcastFd_ = -1;  // the broadcast address, shared by every server
    int wakeFds_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// True for addresses in 127.0.0.0/8.
bool IsLoopback(const datagram::Ipv4Address& address);

}  // namespace nimbrel::sim
