/*
 * Builds the daemon's datagram front, network provider and provider socket from one options struct
 * and one server list. A front whose option is off stays null, which Start, Stop and Control test
 * for. The provider exists even with its socket off, so ConnectionFor and the connections command
 * still have something to ask.
 */
#include "server/provider/network_services.h"

#include "platform/nwcalls_proto.h"
#include "server/udp/datagram_control.h"

namespace nimbrel::sim {

NetworkServices::NetworkServices(const Simulator& simulator, NetworkServiceOptions options) {
    std::vector<ServerEngine*> servers = simulator.Servers();
    if (options.network.neighbours.empty())
        options.network.neighbours = DefaultNeighbours(servers, options.secondDomain);
    if (options.datagrams) udp_ = std::make_unique<UdpFront>(servers, options.udp);
    provider_ = std::make_unique<NetworkProvider>(servers, options.network);
    usage_ = std::make_unique<ProcShareUsage>(options.network.sharesRoot);
    // The provider holds this as a raw pointer; usage_ is declared before provider_ in the class
    // and is therefore destroyed after it.
    provider_->SetShareUsage(usage_.get());
    if (options.provider) {
        socketPath_ = options.providerSocket.empty() ? nwproto::DefaultSocketPath() : options.providerSocket;
        socket_ = std::make_unique<ProviderSocket>(*provider_, socketPath_);
    }
}

NetworkServices::~NetworkServices() { Stop(); }

void NetworkServices::Start() {
    if (socket_) socket_->Start();
    if (udp_) udp_->Start();
}

void NetworkServices::Stop() {
    if (udp_) udp_->Stop();
    if (socket_) socket_->Stop();
}

std::optional<std::string> NetworkServices::Control(const std::vector<std::string>& words) {
    if (!words.empty() && words[0] == "connections") {
        std::string text;
        for (const auto& line : provider_->Describe()) text += line + "\n";
        return text;
    }
    if (udp_) return HandleDatagramControl(*udp_, words);
    // Answered even without the front, since nullopt would mean the command is unknown.
    if (!words.empty() && words[0] == "datagram-faults") return std::string("ERROR the datagram side is off");
    return std::nullopt;
}

}  // namespace nimbrel::sim
