#include "server/udp/udp_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/error.h"
#include "server/udp/open_file_limit.h"

namespace nimbrel::sim {

namespace dg = nimbrel::datagram;

namespace {

constexpr const char* kSource = "nimbrel-server datagrams";
constexpr int kBroadcastBufferBytes = 8 * 1024 * 1024;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

sockaddr_in SocketAddress(const dg::Ipv4Address& a, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    std::memcpy(&sa.sin_addr.s_addr, a.data(), 4);  // bytes already in network order
    return sa;
}

dg::Ipv4Address Parse(const std::string& text, const char* what) {
    auto a = dg::ParseIpAddress(text);
    if (!a) throw RaisedError(EINVAL, kSource, std::string(what) + " '" + text + "' is not an IPv4 address");
    if (!IsLoopback(*a))
        throw RaisedError(EINVAL, kSource,
                          std::string(what) + " '" + text + "' is outside 127.0.0.0/8; refused");
    return *a;
}

// A UDP socket bound to address:port, sharing the port with the other servers
// and with workstation programs on this host.
int BoundSocket(const dg::Ipv4Address& address, std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) throw RaisedError(errno, kSource, std::string("socket: ") + std::strerror(errno));
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in sa = SocketAddress(address, port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        int e = errno;
        ::close(fd);
        throw RaisedError(e, kSource,
                          "bind " + dg::IpAddressText(address) + ":" + std::to_string(port) + ": " +
                              std::strerror(e));
    }
    return fd;
}

}  // namespace

bool IsLoopback(const dg::Ipv4Address& address) { return address[0] == 127; }

struct UdpFront::Endpoint {
    ServerEngine* engine = nullptr;
    std::unique_ptr<DatagramResponder> responder;
    dg::Ipv4Address address{};
    int unicastFd = -1;  // own address: receives directed datagrams, sends everything
    ~Endpoint() {
        if (unicastFd >= 0) ::close(unicastFd);
    }
};

struct UdpFront::Pending {
    std::int64_t dueMs;
    Endpoint* from;
    Bytes bytes;
};

UdpFront::UdpFront(std::vector<ServerEngine*> servers, UdpOptions options)
    : servers_(std::move(servers)), options_(std::move(options)) {
    first_ = Parse(options_.firstAddress, "server address");
    broadcast_ = Parse(options_.broadcastAddress, "broadcast address");
    std::uint32_t base = std::uint32_t{first_[1]} << 16 | std::uint32_t{first_[2]} << 8 | first_[3];
    if (base + servers_.size() > 0xFFFFFF)
        throw RaisedError(EINVAL, kSource, "too many servers for the loopback range from " + options_.firstAddress);
}

UdpFront::~UdpFront() { Stop(); }

void UdpFront::Start() {
    if (thread_.joinable()) return;
    std::uint32_t base = std::uint32_t{first_[1]} << 16 | std::uint32_t{first_[2]} << 8 | first_[3];
    std::uint32_t i = 0;
    endpoints_.clear();
    // One socket per server plus the shared ones; a large scenario needs more
    // than the usual soft limit of 1024.
    RaiseOpenFileLimit(servers_.size() + kSpareDescriptors);
    try {
        // Every server hears every broadcast: one socket takes them for all, so
        // a broadcast is not copied once per server by the system.
        broadcastFd_ = BoundSocket(broadcast_, options_.port);
        // Room for a whole network's announcements and answers, which come
        // back here at once: a workstation's request must not be dropped
        // behind them. Past net.core.rmem_max only for a privileged process.
        int room = kBroadcastBufferBytes;
        if (::setsockopt(broadcastFd_, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
            ::setsockopt(broadcastFd_, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        for (ServerEngine* engine : servers_) {
            auto e = std::make_unique<Endpoint>();
            std::uint32_t n = base + i++;
            e->engine = engine;
            e->address = {127, static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                          static_cast<std::uint8_t>(n)};
            e->unicastFd = BoundSocket(e->address, options_.port);
            e->responder = std::make_unique<DatagramResponder>(*engine);
            endpoints_.push_back(std::move(e));
        }
    } catch (const RaisedError& e) {
        CloseSockets();
        if (e.Number() != EMFILE && e.Number() != ENFILE) throw;
        throw RaisedError(e.Number(), kSource,
                          e.Description() + " after " + std::to_string(i) + " of " + std::to_string(servers_.size()) +
                              " servers: " + OpenFileLimitText(e.Number()));
    }
    if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw RaisedError(errno, kSource, std::string("pipe: ") + std::strerror(errno));
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void UdpFront::Stop() {
    if (thread_.joinable()) {
        stop_ = true;
        char c = 1;
        [[maybe_unused]] auto n = ::write(wakeFds_[1], &c, 1);
        thread_.join();
    }
    for (int& fd : wakeFds_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    CloseSockets();
}

void UdpFront::CloseSockets() {
    endpoints_.clear();
    if (broadcastFd_ >= 0) ::close(broadcastFd_);
    broadcastFd_ = -1;
}

UdpFront::Endpoint* UdpFront::Find(const std::string& serverName) const {
    auto same = [](const std::string& a, const std::string& b) {
        return !a.empty() && a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
    };
    for (const auto& e : endpoints_)
        for (const std::string& n : {e->engine->Name(), e->engine->NetWareName(), e->engine->MicrosoftName()})
            if (same(n, serverName)) return e.get();
    return nullptr;
}

DatagramResponder* UdpFront::Responder(const std::string& serverName) const {
    Endpoint* e = Find(serverName);
    return e ? e->responder.get() : nullptr;
}

std::string UdpFront::AddressOf(const std::string& serverName) const {
    Endpoint* e = Find(serverName);
    return e ? dg::IpAddressText(e->address) : std::string();
}

void UdpFront::Schedule(Endpoint& endpoint, std::vector<Outgoing> out, std::vector<Pending>& queue) {
    std::int64_t now = NowMs();
    for (auto& o : out) queue.push_back(Pending{now + o.delayMs, &endpoint, std::move(o.bytes)});
}

void UdpFront::SendDue(std::vector<Pending>& queue) {
    std::int64_t now = NowMs();
    sockaddr_in to = SocketAddress(broadcast_, options_.port);
    // Stable: datagrams with the same due time leave in the order they were made.
    std::stable_sort(queue.begin(), queue.end(),
                     [](const Pending& a, const Pending& b) { return a.dueMs < b.dueMs; });
    auto it = queue.begin();
    for (; it != queue.end() && it->dueMs <= now; ++it) {
        // A lost datagram is what UDP promises anyway; nothing to report.
        [[maybe_unused]] auto n = ::sendto(it->from->unicastFd, it->bytes.data(), it->bytes.size(), 0,
                                           reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    queue.erase(queue.begin(), it);
}

namespace {

// One datagram from fd with its IPv4 sender; false when nothing is waiting.
bool ReceiveOne(int fd, Bytes& datagram, dg::Ipv4Address& sender) {
    std::uint8_t buffer[512];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return false;  // drained (EAGAIN) or a transient error: try at the next wake-up
    std::memcpy(sender.data(), &from.sin_addr.s_addr, 4);
    datagram.assign(buffer, buffer + n);
    return true;
}

}  // namespace

void UdpFront::Receive(Endpoint& endpoint, std::vector<Pending>& queue) {
    Bytes datagram;
    dg::Ipv4Address sender{};
    while (ReceiveOne(endpoint.unicastFd, datagram, sender))
        Schedule(endpoint, endpoint.responder->Handle(datagram, sender), queue);
}

void UdpFront::ReceiveBroadcasts(std::vector<Pending>& queue) {
    Bytes datagram;
    dg::Ipv4Address sender{};
    while (ReceiveOne(broadcastFd_, datagram, sender)) {
        // The servers' own answers and announcements come back here too. No
        // server acts on them, and a thousand servers would each look at a
        // thousand of them.
        if (datagram.size() > dg::kOffCommand && (datagram[dg::kOffDirection] == dg::kDirectionReply ||
                                                   datagram[dg::kOffCommand] == dg::kAnnouncement))
            continue;
        for (auto& e : endpoints_) Schedule(*e, e->responder->Handle(datagram, sender), queue);
    }
}

void UdpFront::Run() {
    std::vector<Pending> queue;
    std::vector<pollfd> fds;
    std::int64_t nextPoll = 0;
    while (!stop_) {
        std::int64_t now = NowMs();
        if (now >= nextPoll) {
            for (auto& e : endpoints_) Schedule(*e, e->responder->Poll(), queue);
            nextPoll = now + options_.pollMs;
        }
        SendDue(queue);

        std::int64_t wait = nextPoll - NowMs();
        for (const auto& p : queue) wait = std::min(wait, p.dueMs - NowMs());
        fds.clear();
        fds.push_back({wakeFds_[0], POLLIN, 0});
        fds.push_back({broadcastFd_, POLLIN, 0});
        for (auto& e : endpoints_) fds.push_back({e->unicastFd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<std::int64_t>(0, wait)));
        if (fds[0].revents & POLLIN) {
            char c;
            while (::read(wakeFds_[0], &c, 1) > 0) {
            }
        }
        if (fds[1].revents & POLLIN) ReceiveBroadcasts(queue);
        for (std::size_t i = 0; i < endpoints_.size(); ++i)
            if (fds[2 + i].revents & POLLIN) Receive(*endpoints_[i], queue);
    }
}

}  // namespace nimbrel::sim
