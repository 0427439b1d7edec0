// The datagram sockets for real, on loopback only: 127.0.0.x servers, the
// 127.255.255.255 broadcast address and a free port.
#include "server/udp/udp_front.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "common/error.h"
#include "datagram/format.h"
#include "server/engine/clock.h"
#include "server/udp/open_file_limit.h"
#include "tests/support/free_port.h"
#include "tests/support/sanitizer.h"

namespace dg = nimbrel::datagram;
using nimbrel::Bytes;
using namespace nimbrel::sim;

namespace {

constexpr const char* kBroadcast = "127.255.255.255";

sockaddr_in Address(const char* ip, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &sa.sin_addr);
    return sa;
}

using nimbrel::testing::FreeUdpPort;

// A workstation on this host: listens on the broadcast address and port like
// the programs do, sends from 127.0.0.1.
class Workstation {
public:
    explicit Workstation(std::uint16_t port) : port_(port) {
        // SO_REUSEADDR has to be set before bind: it lets this socket share the broadcast address
        // and port with other sockets on the same host, and Linux then delivers a broadcast to
        // each of them. The workstation therefore also hears the broadcasts it sends itself.
        listen_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        int on = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in sa = Address(kBroadcast, port);
        EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0) << std::strerror(errno);
        send_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        ::setsockopt(send_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in from = Address("127.0.0.1", 0);
        ::bind(send_, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
    ~Workstation() {
        ::close(listen_);
        ::close(send_);
    }
    void Send(const Bytes& d, const char* to = kBroadcast) {
        sockaddr_in sa = Address(to, port_);
        ASSERT_EQ(::sendto(send_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa),
                  static_cast<ssize_t>(d.size()));
    }
    // Asks for room for `datagrams` small datagrams in the listening socket;
    // false when the system grants less.
    bool HoldsAtLeast(int datagrams) {
        // A small datagram is allowed 2048 bytes because the kernel charges its own bookkeeping
        // against the buffer too. For 1100 servers the test asks for 2 * 1100 datagrams, which
        // makes 4505600 bytes.
        int bytes = datagrams * 2048;
        // SO_RCVBUFFORCE needs the CAP_NET_ADMIN capability; without it the call fails and the
        // caller skips its test.
        if (::setsockopt(listen_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) return false;
        int granted = 0;
        socklen_t length = sizeof granted;
        ::getsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &granted, &length);
        return granted >= bytes;
    }
    // Datagrams of the given command and direction arriving within timeoutMs.
    std::vector<Bytes> Collect(std::uint8_t command, std::uint8_t direction, std::size_t want, int timeoutMs = 2000) {
        std::vector<Bytes> got;
        // One deadline covers the whole collection: left is worked out anew on each turn, so a
        // stream of unrelated datagrams cannot stretch the wait. When time runs out the result is
        // shorter than want, which callers see from its size.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < want) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            end - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0) break;
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) break;
            std::uint8_t buffer[128];
            ssize_t n = ::recv(listen_, buffer, sizeof buffer, 0);
            if (n <= 0) continue;
            Bytes d(buffer, buffer + n);
            // Byte 3 is the direction and byte 4 the command. Datagrams that do not match are read
            // and thrown away, so a test must collect different kinds in the order they arrive.
            // The direction is what tells a server's reply from the workstation's own request.
            if (dg::IsValidDatagram(d) && d[4] == command && d[3] == direction) got.push_back(d);
        }
        return got;
    }

private:
    std::uint16_t port_;
    int listen_ = -1;
    int send_ = -1;
};

}  // namespace

namespace {

std::vector<std::unique_ptr<ServerEngine>> ManyEngines(int count, Clock& clock) {
    std::vector<std::unique_ptr<ServerEngine>> engines;
    for (int i = 0; i < count; ++i) {
        ServerSpec spec;
        spec.name = spec.microsoftName = "N" + std::to_string(i);
        spec.ip.name = spec.name;
        // The index goes into the last two bytes, high byte first: server 1099 ends in 0x04, 0x4B.
        // Addresses stay distinct for up to 65536 servers.
        spec.ethernet = {0x00, 0xA0, 0xC9, 0x01, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
        engines.push_back(std::make_unique<ServerEngine>(spec, clock));
    }
    return engines;
}

// The pointers own nothing, so the vector of engines has to outlive the front that receives them;
// the tests declare it first for that reason.
std::vector<ServerEngine*> Pointers(const std::vector<std::unique_ptr<ServerEngine>>& engines) {
    std::vector<ServerEngine*> out;
    for (const auto& e : engines) out.push_back(e.get());
    return out;
}

}  // namespace

// More servers than the usual soft limit of 1024 open files: the front shares
// one broadcast socket and raises the soft limit for the servers' own sockets.
TEST(UdpFront, ManyServersStartUnderTheUsualFileLimitAndAllAnswer) {
    constexpr int kServers = 1100;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Start can raise the soft limit no further than the hard one, so the hard limit must cover a
    // socket per server and kSpareDescriptors more.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kServers + kSpareDescriptors)
        GTEST_SKIP() << "the hard limit on open files is " << limit.rlim_max;
    rlimit usual = limit;
    // Only the soft limit is lowered, to fewer descriptors than 1100 servers need. The limit
    // belongs to the whole process, so the old value is put back before the skip below and at the
    // end; otherwise later tests would inherit it.
    usual.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &usual), 0);

    ManualClock clock;
    auto engines = ManyEngines(kServers, clock);
    const std::uint16_t port = FreeUdpPort();
    Workstation ws(port);
    // 2200 datagrams is twice what one round from 1100 servers brings. UDP drops what does not fit
    // into the buffer, so with less room the counts below could fail for a reason outside the
    // front.
    if (!ws.HoldsAtLeast(2 * kServers)) {
        ::setrlimit(RLIMIT_NOFILE, &limit);
        GTEST_SKIP() << "no receive buffer for " << 2 * kServers << " datagrams (net.core.rmem_max)";
    }
    UdpFront front(Pointers(engines), UdpOptions{.firstAddress = "127.0.0.2", .broadcastAddress = kBroadcast,
                                                 .port = port, .pollMs = 20});
    ASSERT_NO_THROW(front.Start());
    EXPECT_EQ(ws.Collect(dg::kAnnouncement, dg::kDirectionRequest, kServers, 10000).size(),
              static_cast<std::size_t>(kServers));
    ws.Send(dg::EncodeFindRequest());
    EXPECT_EQ(ws.Collect(dg::kFindServers, dg::kDirectionReply, kServers, 10000).size(),
              static_cast<std::size_t>(kServers));
    // The last server's own address still takes requests meant for it alone.
    ws.Send(dg::EncodeRebootRequest(2, engines.back()->Ethernet()), front.AddressOf("N1099").c_str());
    EXPECT_EQ(ws.Collect(dg::kReboot, dg::kDirectionReply, 1).size(), 1u);
    front.Stop();
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// When even the hard limit is too low, the error says which limit it was.
void StartUnderALowHardLimit() {
    // Runs in the child process of a death test, because it lowers the hard limit, which an
    // unprivileged process cannot raise again, and leaves through exit. 300 servers with a socket
    // each cannot fit into 200 descriptors.
    rlimit low{};
    low.rlim_cur = low.rlim_max = 200;
    ::setrlimit(RLIMIT_NOFILE, &low);
    ManualClock clock;
    auto engines = ManyEngines(300, clock);
    UdpFront front(Pointers(engines),
                   UdpOptions{.firstAddress = "127.0.0.2", .broadcastAddress = kBroadcast, .port = FreeUdpPort()});
    try {
        front.Start();
    } catch (const nimbrel::RaisedError& e) {
        // EXPECT_EXIT matches its pattern against stderr, hence the print. Exit code 3 stands for
        // EMFILE, 4 for any other RaisedError and 0 for a start that went through; the test
        // accepts only 3.
        std::fprintf(stderr, "%s\n", e.Description().c_str());
        std::exit(e.Number() == EMFILE ? 3 : 4);
    }
    std::exit(0);
}

TEST(UdpFrontDeathTest, AHardFileLimitTooLowIsNamed) {
    if (nimbrel::testing::kSanitizerBuild) GTEST_SKIP() << nimbrel::testing::kNoDescriptorForTheSanitizer;
    // The threadsafe style runs the test binary anew for the child instead of continuing from a
    // bare fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // How many servers get a socket depends on the descriptors already open, so the pattern leaves
    // that number open but fixes both limits at 200.
    EXPECT_EXIT(StartUnderALowHardLimit(), ::testing::ExitedWithCode(3),
                "after [0-9]+ of 300 servers: the per-process limit on open files \\(RLIMIT_NOFILE, soft 200, "
                "hard 200\\)");
}

TEST(UdpFront, RefusesAddressesOutsideLoopback) {
    for (auto options : {UdpOptions{.firstAddress = "10.0.0.2"}, UdpOptions{.broadcastAddress = "255.255.255.255"},
                         UdpOptions{.broadcastAddress = "192.168.1.255"}, UdpOptions{.firstAddress = "nonsense"}}) {
        // The constructor itself must throw; Start is not called, and an empty list of servers is
        // enough.
        EXPECT_THROW(UdpFront({}, options), nimbrel::RaisedError);
    }
}

TEST(UdpFront, AnnouncesAndAnswersOnLoopback) {
    // A real clock, so that the 300 ms reboot ends by itself well inside the 2000 ms that Collect
    // waits by default.
    SteadyClock clock;
    std::vector<std::unique_ptr<ServerEngine>> engines;
    std::vector<ServerEngine*> all;
    for (int i = 0; i < 3; ++i) {
        ServerSpec spec;
        spec.name = spec.microsoftName = "NIMBREL" + std::to_string(i + 1);
        // Descriptions carry the name from the IP settings. Keeping it equal to the server name
        // lets find lead from a received description back to its engine.
        spec.ip.name = spec.name;
        spec.ethernet = {0x00, 0xA0, 0xC9, 0, 0, static_cast<std::uint8_t>(i + 1)};
        spec.datagramVersion = i == 0 ? 1 : 2;
        spec.rebootMs = 300;
        engines.push_back(std::make_unique<ServerEngine>(spec, clock));
        all.push_back(engines.back().get());
    }
    auto find = [&](const std::string& name) -> ServerEngine* {
        for (auto* e : all)
            if (e->Name() == name) return e;
        return nullptr;
    };
    const std::size_t servers = all.size();

    const std::uint16_t port = FreeUdpPort();
    Workstation ws(port);
    UdpFront front(all, UdpOptions{.firstAddress = "127.0.0.2", .broadcastAddress = kBroadcast, .port = port,
                                         .pollMs = 20});
    front.Start();

    std::map<std::string, Bytes> announced;
    // Keyed by server name, so two announcements from one server count once and a size of 3 means
    // that three different servers spoke.
    for (auto& d : ws.Collect(dg::kAnnouncement, dg::kDirectionRequest, servers))
        announced[dg::DecodeServerDescription(d)->serverName] = d;
    EXPECT_EQ(announced.size(), servers);

    ws.Send(dg::EncodeFindRequest());
    auto found = ws.Collect(dg::kFindServers, dg::kDirectionReply, servers);
    ASSERT_EQ(found.size(), servers);
    for (auto& d : found) {
        auto s = dg::DecodeServerDescription(d);
        ASSERT_TRUE(s);
        ServerEngine* engine = find(s->serverName);
        ASSERT_NE(engine, nullptr) << s->serverName;
        EXPECT_EQ(s->header.ethernet, engine->Ethernet());
    }

    ws.Send(dg::EncodeAddressEchoRequest(4242));
    auto echoes = ws.Collect(dg::kAddressEcho, dg::kDirectionReply, servers);
    ASSERT_EQ(echoes.size(), servers);
    for (auto& d : echoes) {
        auto e = dg::DecodeAddressEchoReply(d);
        EXPECT_EQ(e->requestNumber, 4242u);
        EXPECT_EQ(dg::IpAddressText(e->address), "127.0.0.1");
    }

    // A request sent straight to one server's own address reaches that server only.
    ServerEngine* first = all.front();
    EXPECT_EQ(front.AddressOf(first->Name()), "127.0.0.2");
    ws.Send(dg::EncodeRebootRequest(static_cast<std::uint8_t>(first->DatagramVersion()), first->Ethernet()),
            "127.0.0.2");
    // The status reply is collected before the announcement because it is sent first; Collect
    // would discard it while looking for the other.
    auto status = ws.Collect(dg::kReboot, dg::kDirectionReply, 1);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(dg::DecodeStatusReply(status[0])->header.ethernet, first->Ethernet());
    auto back = ws.Collect(dg::kAnnouncement, dg::kDirectionRequest, 1);
    ASSERT_EQ(back.size(), 1u) << "announced when the reboot is over";
    EXPECT_EQ(dg::DecodeServerDescription(back[0])->header.ethernet, first->Ethernet());

    // Faults reach the wire: a corrupted reply is sent but fails the check.
    DatagramResponder* responder = front.Responder(all.back()->Name());
    ASSERT_NE(responder, nullptr);
    responder->SetFaults({.drop = DatagramFaults::kAlways});
    ws.Send(dg::EncodeFindRequest());
    // The last server now drops every reply, so two of three answers arrive. Collect still asks
    // for all three and so waits out the full 500 ms, which is what shows that the third stays
    // away.
    EXPECT_EQ(ws.Collect(dg::kFindServers, dg::kDirectionReply, servers, 500).size(), servers - 1);
    front.Stop();
}
