// The datagram layer against the simulated servers (default scenario) on
// loopback: the find exchange through the IP setter's steps, and the address
// echo of the remote console.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "datagram/requests.h"
#include "datagram/steps.h"
#include "datagram/workstation_address.h"
#include "server/engine/clock.h"
#include "server/engine/engine.h"
#include "server/udp/udp_front.h"
#include "tests/datagram/tarlow_texts.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/free_port.h"

namespace dg = nimbrel::datagram;
namespace sim = nimbrel::sim;

namespace {

using nimbrel::testing::FreeUdpPort;

// Keeps the latest description under each server name, so repeated answers do not raise the count
// the test waits for. Both lookups answer -1, the list and queue calls do nothing, and ending the
// program counts as a test failure.
class Collector : public dg::DatagramWindow {
public:
    std::map<std::string, dg::ServerDescription> servers;
    void AddOrUpdateServer(const dg::ServerDescription& d) override { servers[d.serverName] = d; }
    int FindServerByEthernet(const dg::EthernetAddress&) override { return -1; }
    int FindRowByNumber(int) override { return -1; }
    std::string RowServerName(int) override { return {}; }
    void ClearServerList() override {}
    void QueueFindServers() override {}
    void QueueReboot(int) override {}
    void EndProgram() override { ADD_FAILURE() << "the program ended"; }
};

class DatagramLoopback : public ::testing::Test {
protected:
    // The scenario is loaded before the front is built from the simulator's servers. The chosen
    // port is kept because the workstation side must use the same one.
    void SetUp() override {
        nimbrel::testing::InstallTarlowTexts();
        simulator.LoadDefaultScenario();
        port = FreeUdpPort();
        front = std::make_unique<sim::UdpFront>(
            simulator.Servers(),
            sim::UdpOptions{.firstAddress = "127.0.0.2", .broadcastAddress = "127.255.255.255", .port = port});
        front->Start();
    }
    // After the test that stops the front itself, this is a second Stop.
    void TearDown() override { front->Stop(); }

    // The order of these members matters: the simulator is built on the clock, and destruction
    // runs in reverse, so the front goes before the simulator and the simulator before the clock.
    sim::ManualClock clock{1000};
    sim::Simulator simulator{clock};
    std::unique_ptr<sim::UdpFront> front;
    std::uint16_t port = 0;
    nimbrel::testing::ScriptedUi ui;
};

}  // namespace

TEST_F(DatagramLoopback, FindThroughTheTimerStepsReachesEveryServer) {
    Collector window;
    dg::DatagramStation station;
    station.sockets.settings.port = port;
    // Must equal the front's broadcast address, which stays on the loopback network.
    station.sockets.settings.broadcastAddress = {127, 255, 255, 255};
    ASSERT_TRUE(dg::OpenDatagramSockets(station.sockets));
    ASSERT_TRUE(dg::QueueFindServersRequest(station.sendQueue));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Each pass runs one timer phase, then sleeps briefly. The deadline ends the loop if answers
    // are missing, and the size check below then fails.
    while (window.servers.size() < 6 && std::chrono::steady_clock::now() < deadline) {
        dg::TimerPhase(station, window);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Closed before the assertion, because a failing ASSERT leaves the test at once.
    dg::CloseDatagramSockets(station.sockets);
    ASSERT_EQ(window.servers.size(), 6u);
    const dg::ServerDescription& dorado = window.servers.at("DORADO");
    EXPECT_EQ(dorado.header.version, 1);
    EXPECT_EQ(dorado.ipAddress, (dg::Ipv4Address{127, 0, 10, 23}));
    EXPECT_EQ(window.servers.at("NEWBOX1").ipAddress, (dg::Ipv4Address{1, 1, 1, 1}));
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(DatagramLoopback, TheAddressEchoGivesThisHostsAddress) {
    // The servers' start-up announcements go by first: the lookup reads one
    // datagram per attempt and must not spend its five on them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    dg::WorkstationLookup lookup;
    lookup.settings.port = port;
    lookup.settings.broadcastAddress = {127, 255, 255, 255};
    int waits = 0;
    lookup.wait = [&](int seconds) {
        ++waits;
        // Each requested second lasts 200 ms here, which shortens the test but still gives the
        // servers real time to answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(200 * seconds));
    };
    EXPECT_EQ(dg::GetWorkstationAddress(lookup), "127.0.0.1");
    // Five waits would mean that every attempt was used up, as in the test without servers.
    EXPECT_LT(waits, 5);
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(DatagramLoopback, NoServerAnsweringGivesAnEmptyAddress) {
    front->Stop();
    dg::WorkstationLookup lookup;
    lookup.settings.port = port;
    lookup.settings.broadcastAddress = {127, 255, 255, 255};
    int waits = 0;
    // Returns at once, since no answer can come; all five attempts then pass without delay and the
    // result is an empty text.
    lookup.wait = [&](int) { ++waits; };
    EXPECT_EQ(dg::GetWorkstationAddress(lookup), "");
    EXPECT_EQ(waits, 5);
}
