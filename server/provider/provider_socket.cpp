/*
 * Serves the network provider to local programs over a Unix-domain packet socket, using a single
 * thread. Start binds the path and launches Run, which polls the listener, a wake pipe and the
 * clients, hands each packet received to HandleProviderRequest and queues the reply for its
 * client. The client table is local to that thread and needs no lock. Stop sets a flag, wakes the
 * poll through the pipe and joins the thread before it closes the descriptors.
 */
#include "server/provider/provider_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>

#include "common/error.h"
#include "platform/nwcalls_proto.h"
#include "platform/private_folder.h"
#include "server/provider/accept_backoff.h"

namespace nimbrel::sim {

using namespace nimbrel::nwproto;

namespace {

constexpr const char* kSource = "nimbrel-server provider";
constexpr int kReapEveryMs = 1000;

// A bare answer word, for requests refused before the provider is asked.
Bytes Answer(std::uint32_t answer) {
    Writer w;
    w.U32(answer);
    return w.Data();
}

sockaddr_un UnixAddress(const std::string& path) {
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    // The terminating zero needs room too: of the 108 bytes Linux gives sun_path, 107 can be path
    // characters.
    if (path.size() >= sizeof sa.sun_path)
        throw RaisedError(ENAMETOOLONG, kSource, "socket path too long: " + path);
    std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
    return sa;
}

// A socket file nobody listens on is left over from an ended daemon.
void RemoveStaleSocket(const std::string& path) {
    struct stat st{};
    // lstat does not follow a symbolic link. Whatever is not a socket is left in place, and bind
    // then fails on it.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return;
    // The probe must be of the listener's type: Linux refuses a connect between unlike socket
    // types, which would make a live provider look stale.
    int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un sa = UnixAddress(path);
    bool alive = ::connect(probe, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(probe);
    if (alive) throw RaisedError(EADDRINUSE, kSource, "another provider is serving " + path);
    ::unlink(path.c_str());
}

}  // namespace

// Each case reads its fields in packet order, refuses the packet unless AtEnd() holds, and only
// then calls the provider, so a malformed packet changes no connection. The provider's answer goes
// first in the reply, its results after it.
Bytes HandleProviderRequest(NetworkProvider& provider, std::span<const std::uint8_t> request, pid_t peerPid,
                            uid_t peerUid) {
    Reader in(request);
    auto op = static_cast<Operation>(in.U16());
    auto pid = static_cast<pid_t>(in.U32());
    if (!in.Ok()) return Answer(kBadRequest);
    // The session belongs to the process the kernel names, whatever the packet says.
    if (pid != peerPid) return Answer(kAccessDenied);
    const Peer peer = PeerOf(peerPid, peerUid);

    Writer out;
    switch (op) {
    case kAddConnection: {
        // Declarators are initialised from left to right, so the texts are taken in packet order;
        // as arguments of one call their order would be unspecified.
        std::string remote = in.Text(), user = in.Text(), password = in.Text();
        if (!in.AtEnd()) return Answer(kBadRequest);
        out.U32(provider.AddConnection(peer, remote, user, password));
        break;
    }
    case kCancelConnection: {
        std::string remote = in.Text();
        std::uint32_t force = in.U32();
        if (!in.AtEnd()) return Answer(kBadRequest);
        out.U32(provider.CancelConnection(peer, remote, force != 0));
        break;
    }
    case kGetUser: {
        std::string name = in.Text(), user;
        if (!in.AtEnd()) return Answer(kBadRequest);
        // GetUser has filled user before Text reads it, because since C++17 the left side of the
        // dot is evaluated before the arguments on its right. The other chained replies rely on
        // this too. The text is sent on failure as well, which keeps the reply's layout the same.
        out.U32(provider.GetUser(peer, name, user)).Text(user);
        break;
    }
    case kGetConnection: {
        std::string local = in.Text(), remote;
        if (!in.AtEnd()) return Answer(kBadRequest);
        out.U32(provider.GetConnection(peer, local, remote)).Text(remote);
        break;
    }
    case kEnumResources: {
        std::uint32_t scope = in.U32(), type = in.U32(), usage = in.U32(), hasParent = in.U32();
        std::optional<Resource> parent;
        // The parent record is in the packet only when hasParent is not zero.
        if (hasParent) parent = in.Entry();
        if (!in.AtEnd()) return Answer(kBadRequest);
        std::vector<Resource> entries;
        // The count is read after Enumerate has returned, so it matches the records that follow:
        // three entries give the answer, 3, then three records.
        out.U32(provider.Enumerate(scope, type, usage, parent, entries)).U32(static_cast<std::uint32_t>(entries.size()));
        for (const auto& e : entries) out.Entry(e);
        break;
    }
    case kGetLastError: {
        if (!in.AtEnd()) return Answer(kBadRequest);
        ExtendedError e = provider.GetLastError(peer);
        // The first word is the outcome of this query itself; the code of the remembered error
        // comes second.
        out.U32(kNoError).U32(e.code).Text(e.description).Text(e.provider);
        break;
    }
    case kNWCallsInit:
        if (!in.AtEnd()) return Answer(kBadRequest);
        out.U32(provider.NWCallsInit(peer));
        break;
    case kNWGetDefaultConnectionID: {
        if (!in.AtEnd()) return Answer(kBadRequest);
        // Starts at zero so that the reply carries a defined handle even if a failing call leaves
        // it unset.
        std::uint32_t handle = 0;
        out.U32(provider.NWGetDefaultConnectionID(peer, handle)).U32(handle);
        break;
    }
    case kNWGetConnectionHandle: {
        std::string server = in.Text();
        if (!in.AtEnd()) return Answer(kBadRequest);
        std::uint32_t handle = 0;
        out.U32(provider.NWGetConnectionHandle(peer, server, handle)).U32(handle);
        break;
    }
    case kNWGetConnectionNumber: {
        std::uint32_t handle = in.U32();
        if (!in.AtEnd()) return Answer(kBadRequest);
        std::uint16_t number = 0;
        out.U32(provider.NWGetConnectionNumber(peer, handle, number)).U16(number);
        break;
    }
    case kNWScanObject: {
        std::uint32_t handle = in.U32();
        std::string name = in.Text();
        std::uint16_t type = in.U16();
        std::uint32_t objectNumber = in.U32();
        if (!in.AtEnd()) return Answer(kBadRequest);
        ScanResult r = provider.NWScanObject(peer, handle, name, type, objectNumber);
        // Property flag, object flags and security: no properties, static, anyone may read.
        out.U32(r.answer).U32(r.objectNumber).Text(r.name).U16(r.type).U8(0).U8(0).U8(0);
        break;
    }
    case kNWLogoutFromFileServer:
    case kNWDetachFromFileServer: {
        std::uint32_t handle = in.U32();
        if (!in.AtEnd()) return Answer(kBadRequest);
        out.U32(op == kNWLogoutFromFileServer ? provider.NWLogoutFromFileServer(peer, handle)
                                              : provider.NWDetachFromFileServer(peer, handle));
        break;
    }
    case kNWWorkstationConnectionNumber: {
        std::string server = in.Text();
        if (!in.AtEnd()) return Answer(kBadRequest);
        std::uint16_t number = 0;
        out.U32(provider.NWWorkstationConnectionNumber(peer, server, number)).U16(number);
        break;
    }
    default:
        return Answer(kBadRequest);
    }
    return out.Data();
}

ProviderSocket::ProviderSocket(NetworkProvider& provider, std::string path, ProviderSocketLimits limits)
    : provider_(provider), path_(std::move(path)), limits_(limits) {}

ProviderSocket::~ProviderSocket() { Stop(); }

void ProviderSocket::Start() {
    if (thread_.joinable()) return;
    // Built first, so that a path that is too long throws before any folder or file is touched.
    sockaddr_un sa = UnixAddress(path_);
    // rfind from position 0 is a prefix test. The added slash keeps siblings out: with the folder
    // /a/b, /a/b/s matches and /a/bc/s does not.
    if (path_.rfind(FallbackSocketFolder() + "/", 0) == 0) platform::EnsurePrivateFolder(FallbackSocketFolder());
    RemoveStaleSocket(path_);
    // Below, the mode is set between bind and listen. Connects are refused until listen, so nobody
    // gets in before the mode is 0600.
    listenFd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw RaisedError(errno, kSource, std::string("socket: ") + std::strerror(errno));
    // Only this user's programs talk to the provider. (Not through umask: that
    // would reach the files other threads of the daemon create meanwhile.)
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::chmod(path_.c_str(), 0600) != 0 ||
        ::listen(listenFd_, 16) != 0) {
        // Saved at once, because close may overwrite errno.
        int e = errno;
        ::close(listenFd_);
        listenFd_ = -1;
        throw RaisedError(e, kSource, "bind " + path_ + ": " + std::strerror(e));
    }
    if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw RaisedError(errno, kSource, std::string("pipe: ") + std::strerror(errno));
    // Cleared before the thread exists; otherwise a Start after a Stop would find the old flag and
    // Run would end at once.
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void ProviderSocket::Stop() {
    if (thread_.joinable()) {
        // The flag must be set before the byte is written: the byte only ends the poll, and Run
        // then looks at the flag.
        stop_ = true;
        char c = 1;
        [[maybe_unused]] auto n = ::write(wakeFds_[1], &c, 1);
        thread_.join();
    }
    // The thread is gone by now, so no descriptor is closed under a running poll. The -1 keeps a
    // second Stop, such as the destructor's, from closing a number that has been reused.
    for (int* fd : {&wakeFds_[0], &wakeFds_[1], &listenFd_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    ::unlink(path_.c_str());
}

void ProviderSocket::Run() {
    // The kernel's credentials are read once, at accept, and every later request on the connection
    // is judged by them.
    struct Client {
        pid_t pid;
        uid_t uid;
        std::deque<Bytes> out;  // replies the client has not taken yet
    };
    std::map<int, Client> clients;
    AcceptBackoff backoff("provider socket " + path_, limits_.acceptRest);
    // Erasing destroys the Client, so callers must not touch their reference to it afterwards.
    auto drop = [&](int fd) {
        ::close(fd);
        clients.erase(fd);
        backoff.DescriptorFreed();
    };
    // Sends what is queued; false when the client is gone.
    auto flush = [](int fd, Client& c) {
        while (!c.out.empty()) {
            // A packet socket sends a packet whole or not at all, so no offset is kept.
            // MSG_NOSIGNAL turns a vanished reader into an error instead of a SIGPIPE.
            if (::send(fd, c.out.front().data(), c.out.front().size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) {
                c.out.pop_front();
                continue;
            }
            // A full socket buffer is no failure: the rest stays queued until POLLOUT reports
            // room.
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
        return true;
    };
    std::vector<std::uint8_t> buffer(kMaxPacket);
    auto lastReap = std::chrono::steady_clock::now();
    while (!stop_) {
        const bool listening = backoff.Ready();
        // Slots 0 and 1 are fixed and clients start at 2. poll skips a descriptor of -1, so a
        // resting listener keeps its slot without waking the loop. POLLOUT is requested only while
        // replies wait, since an idle socket is nearly always writable and would make poll return
        // at once.
        std::vector<pollfd> fds = {{wakeFds_[0], POLLIN, 0}, {listening ? listenFd_ : -1, POLLIN, 0}};
        for (auto& [fd, client] : clients)
            fds.push_back({fd, static_cast<short>(POLLIN | (client.out.empty() ? 0 : POLLOUT)), 0});
        ::poll(fds.data(), fds.size(), backoff.PollTimeout(kReapEveryMs));
        if (stop_) break;

        if (listening && (fds[1].revents & POLLIN)) {
            int fd = backoff.Accept(listenFd_, SOCK_CLOEXEC | SOCK_NONBLOCK);
            acceptsRefused_ = backoff.Exhausted();
            ucred cred{};
            socklen_t len = sizeof cred;
            if (fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0)
                clients[fd] = Client{cred.pid, cred.uid, {}};
            else if (fd >= 0)
                ::close(fd);
        }
        // A client accepted in this round has no slot yet and waits for the next poll.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            int fd = fds[i].fd;
            auto it = clients.find(fd);
            if (it == clients.end()) continue;
            Client& c = it->second;
            if ((fds[i].revents & POLLOUT) && !flush(fd, c)) {
                drop(fd);
                continue;
            }
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // One packet per client and round, so a busy client cannot starve the others. A
            // hang-up with nothing to read gives 0 and ends in the drop below.
            ssize_t n = (fds[i].revents & POLLIN) ? ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT) : 0;
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) {  // closed by the client, or broken
                drop(fd);
                continue;
            }
            c.out.push_back(
                HandleProviderRequest(provider_, {buffer.data(), static_cast<std::size_t>(n)}, c.pid, c.uid));
            // Tries to send at once, oldest reply first. With the default limit of 8, eight
            // replies may stay queued and a ninth drops the client.
            if (!flush(fd, c)) {
                drop(fd);
            } else if (c.out.size() > limits_.maxQueuedReplies) {
                // It writes and never reads: its replies would pile up without end.
                ++clientsDropped_;
                drop(fd);
            }
        }
        // Traffic can end the poll early, so the time elapsed is measured rather than the rounds
        // counted.
        if (std::chrono::steady_clock::now() - lastReap >= std::chrono::milliseconds(kReapEveryMs)) {
            provider_.ReapEndedProcesses();
            lastReap = std::chrono::steady_clock::now();
        }
    }
    for (auto& [fd, client] : clients) ::close(fd);
}

}  // namespace nimbrel::sim
