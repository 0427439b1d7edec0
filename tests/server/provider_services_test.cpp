// The network side as the daemon builds it, on the embedded default scenario.
#include "server/provider/network_services.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "common/error.h"
#include "server/provider/names.h"

using namespace nimbrel::sim;

// Builds the services on real loopback sockets with a hand-driven clock, asks them for the
// start-up login, the connection list and the fault command, then checks what is left behind once
// they are destroyed. The first server that answers NetWare supplies the login's server name.
TEST(NetworkServices, StartsWithTheScenarioAndAnswersControlCommands) {
    ManualClock clock;
    Simulator simulator(clock);
    simulator.LoadDefaultScenario();
    ServerEngine* netware = nullptr;
    for (ServerEngine* e : simulator.Servers())
        if (e->ServesNetWare() && !netware) netware = e;
    ASSERT_NE(netware, nullptr);

    // Port 0 lets the kernel choose a free UDP port. getsockname reads the number back, and the
    // probe is closed before the services start so that they can bind the same port.
    int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(probe);

    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/nimbrel-services-test-XXXXXX";
    std::filesystem::path dir = ::mkdtemp(pattern);
    NetworkServiceOptions options;
    options.udp.port = ntohs(sa.sin_port);
    options.providerSocket = (dir / "provider.sock").string();
    options.network.netWareLogin = NetWareLogin{NetWareNameOf(*netware), "SUPERVISOR", "NIMBREL"};
    {
        NetworkServices services(simulator, options);
        services.Start();
        namespace fs = std::filesystem;
        EXPECT_EQ(fs::status(options.providerSocket).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << "only this user's programs may connect";

        // The start-up login is the workstation's, reachable by every process of its user.
        auto number = services.ConnectionFor(::getpid(), NetWareNameOf(*netware));
        ASSERT_TRUE(number);
        EXPECT_EQ(netware->FindSession(*number)->userName, "SUPERVISOR");
        auto listing = services.Control({"connections"});
        ASSERT_TRUE(listing);
        // The start-up login belongs to no single process, so it is listed under pid 0.
        EXPECT_NE(listing->find("pid=0 server=" + NetWareNameOf(*netware) + " type=NetWare user=SUPERVISOR"),
                  std::string::npos)
            << *listing;

        // Faults that the command leaves out are reported as 0.
        EXPECT_EQ(services.Control({"datagram-faults", simulator.Servers().front()->Name(), "drop=1"}),
                  "OK drop=1 duplicate=0 corrupt=0 delay=0");
        // This command gets no answer here, unlike the two before it.
        EXPECT_FALSE(services.Control({"step", "100"}));
    }
    EXPECT_FALSE(std::filesystem::exists(options.providerSocket)) << "the socket file goes with the daemon";

    // The constructor itself refuses this address, before Start is called.
    options.udp.broadcastAddress = "10.255.255.255";
    EXPECT_THROW(NetworkServices(simulator, options), nimbrel::RaisedError);
    std::filesystem::remove_all(dir);
}
