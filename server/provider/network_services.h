// The network side of nimbrel-server in one piece for the daemon: the
// datagram front of every server, the network provider and its socket, and
// their control commands. The daemon builds it after loading the scenario,
// hands ConnectionFor() to the FUSE front as its session resolver, and passes
// control words it does not know to Control().
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/engine/engine.h"
#include "server/provider/network_provider.h"
#include "server/provider/provider_socket.h"
#include "server/udp/udp_front.h"

namespace nimbrel::sim {

struct NetworkServiceOptions {
    bool datagrams = true;  // start the datagram front
    UdpOptions udp;
    bool provider = true;   // serve the provider socket
    std::string providerSocket;  // empty: nwproto::DefaultSocketPath()
    ProviderOptions network;
    // When network.neighbours is empty: the demo neighbours (DefaultNeighbours) in this domain.
    std::string secondDomain = "WORKGROUP";
};

class NetworkServices {
public:
    // Throws RaisedError for options that cannot work (an address outside
    // loopback, an unknown server for the start-up NetWare login).
    NetworkServices(const Simulator& simulator, NetworkServiceOptions options);
    ~NetworkServices();

    // Binds the sockets; throws RaisedError (errno) when one cannot be bound.
    void Start();
    void Stop();

    NetworkProvider& Provider() { return *provider_; }
    UdpFront* Datagrams() { return udp_.get(); }
    const std::string& ProviderSocketPath() const { return socketPath_; }

    // The session resolver of the FUSE front.
    std::optional<std::uint32_t> ConnectionFor(pid_t caller, const std::string& serverName) {
        return provider_->ConnectionFor(caller, serverName);
    }

    // Control commands: "datagram-faults ..." (server/udp/datagram_control.h)
    // and "connections" (one line per workstation connection). nullopt when
    // the words are not one of these; else the answer text.
    std::optional<std::string> Control(const std::vector<std::string>& words);

private:
    std::string socketPath_;
    std::unique_ptr<ProcShareUsage> usage_;
    std::unique_ptr<NetworkProvider> provider_;
    std::unique_ptr<ProviderSocket> socket_;
    std::unique_ptr<UdpFront> udp_;
};

}  // namespace nimbrel::sim
