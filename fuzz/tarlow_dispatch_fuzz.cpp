// Any bytes arriving at the IP setter's receive socket: the receive step's
// checks and the dispatcher's decoding must never crash, and whatever reaches
// the window must be a whole description or a known server's status reply.
#include <cstdint>
#include <cstdlib>

#include "datagram/steps.h"
#include "tests/datagram/fake_sockets.h"

namespace {

namespace dg = nimbrel::datagram;

class Window : public dg::DatagramWindow {
public:
    void AddOrUpdateServer(const dg::ServerDescription& d) override {
        if (d.serverName.size() > dg::kNameFieldSize || d.domainName.size() > dg::kNameFieldSize) std::abort();
        known = d.header.ethernet;
        hasKnown = true;
    }
    int FindServerByEthernet(const dg::EthernetAddress& e) override { return hasKnown && e == known ? 0 : -1; }
    int FindRowByNumber(int number) override {
        if (number != 1) std::abort();
        return 1;
    }
    std::string RowServerName(int row) override {
        if (row != 1) std::abort();
        return "FUZZ";
    }
    void ClearServerList() override { hasKnown = false; }
    void QueueFindServers() override {}
    void QueueReboot(int row) override {
        if (row != 1) std::abort();
    }
    void EndProgram() override { std::abort(); }  // a received datagram never ends the program

    dg::EthernetAddress known{};
    bool hasKnown = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static nimbrel::testing::FakeSockets sockets;
    static Window window;
    static dg::DatagramStation station = [] {
        dg::DatagramStation s;
        s.sockets.api = &sockets;
        dg::OpenSocketSet(s.sockets);
        return s;
    }();
    sockets.incoming.push_back({nimbrel::Bytes(data, data + size)});
    dg::ReceiveStep(station, window);
    dg::DispatchStep(station, window);
    return 0;
}
