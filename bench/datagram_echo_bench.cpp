// Address echo round trip through a simulated server's datagram front, against
// a bare UDP echo of the same sizes on the same path (18 bytes to the loopback
// broadcast address, 22 bytes back to it). Goal: ratio at most 1.3.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "datagram/format.h"
#include "server/engine/clock.h"
#include "server/engine/engine.h"
#include "server/udp/udp_front.h"
#include "tests/support/free_port.h"

namespace {

using namespace nimbrel::sim;
namespace dg = nimbrel::datagram;
using Clock = std::chrono::steady_clock;

constexpr const char* kBroadcast = "127.255.255.255";

sockaddr_in Address(const char* ip, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &sa.sin_addr);
    return sa;
}

using nimbrel::testing::FreeUdpPort;

int Bound(const char* ip, std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in sa = Address(ip, port);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    return fd;
}

// The bare echo: takes an 18-byte request from the broadcast address and
// broadcasts 22 bytes back, nothing else.
class PlainEcho {
public:
    explicit PlainEcho(std::uint16_t port) : port_(port), fd_(Bound(kBroadcast, port)) {
        thread_ = std::thread([this] {
            std::uint8_t in[128], out[dg::kEchoReplySize] = {};
            sockaddr_in to = Address(kBroadcast, port_);
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                ssize_t n = ::recv(fd_, in, sizeof in, 0);
                if (n != static_cast<ssize_t>(dg::kEchoRequestSize)) continue;  // its own replies come back too
                std::memcpy(out, in, n);
                ::sendto(fd_, out, sizeof out, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            }
        });
    }
    ~PlainEcho() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }

private:
    std::uint16_t port_;
    int fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// One workstation round trip: send the request, wait for a 22-byte answer.
double RoundTripsUs(int fd, std::uint16_t port, int n) {
    sockaddr_in to = Address(kBroadcast, port);
    nimbrel::Bytes request = dg::EncodeAddressEchoRequest(12345);
    std::uint8_t buffer[128];
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
        ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) return -1;  // lost: the run is void
            if (::recv(fd, buffer, sizeof buffer, 0) == static_cast<ssize_t>(dg::kEchoReplySize)) break;
        }
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / n;
}

void BM_AddressEchoVsPlainUdpEcho(benchmark::State& state) {
    const std::uint16_t serverPort = FreeUdpPort(), plainPort = FreeUdpPort();
    ManualClock clock;
    ServerSpec spec;
    spec.name = "BENCH";
    ServerEngine engine(spec, clock);
    UdpFront front({&engine}, UdpOptions{.firstAddress = "127.0.0.2", .broadcastAddress = kBroadcast,
                                         .port = serverPort});
    front.Start();
    PlainEcho plain(plainPort);
    int serverSide = Bound(kBroadcast, serverPort), plainSide = Bound(kBroadcast, plainPort);

    constexpr int kBatch = 100;
    double echo = 0, bare = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        // Interleaved so both sides see the same machine load.
        double b = RoundTripsUs(plainSide, plainPort, kBatch);
        double e = RoundTripsUs(serverSide, serverPort, kBatch);
        if (b < 0 || e < 0) {
            state.SkipWithError("a datagram was lost on loopback");
            break;
        }
        bare += b;
        echo += e;
        ratios.push_back(e / b);
    }
    ::close(serverSide);
    ::close(plainSide);
    state.counters["echo_us"] = echo / state.iterations();
    state.counters["plain_us"] = bare / state.iterations();
    // The median of the batch ratios: one batch that met a busy machine does not decide.
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["goal"] = 1.3;
}
BENCHMARK(BM_AddressEchoVsPlainUdpEcho)->Iterations(nimbrel::bench::Iterations(41))->UseRealTime();

}  // namespace
