/*
 * Serves text commands over a Unix stream socket, and sends one as a client. Start binds the path
 * and starts a thread in AcceptLoop, which gives each connection its own thread in Serve; Serve
 * cuts the input into lines, calls the handler for each and sends the framed answer. The handler
 * can therefore run on several threads at once. Stop shuts down the client sockets and writes to
 * the wake pipe to end these threads, and joins them before it closes their descriptors.
 */
#include "server/daemon/control_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/error.h"
#include "server/provider/accept_backoff.h"

namespace nimbrel::sim {
namespace {

constexpr const char* kSource = "control socket";
constexpr std::size_t kMaxLine = 4096;

sockaddr_un Address(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path also has to hold the closing NUL that is copied below, hence >= and not >.
    if (path.size() >= sizeof addr.sun_path) throw RaisedError(ENAMETOOLONG, kSource, "socket path too long: " + path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // send may take only part of the text, so the loop goes on from done. MSG_NOSIGNAL turns a
        // peer that has gone into an error return instead of a SIGPIPE, which by default ends the
        // process.
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ControlSocket::ControlSocket(std::string path, Handler handler, std::chrono::milliseconds acceptRest)
    : path_(std::move(path)), handler_(std::move(handler)), acceptRest_(acceptRest) {}

void ControlSocket::Start() {
    sockaddr_un addr = Address(path_);
    // A socket file nobody answers on is left over from a killed daemon.
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe >= 0) {
        bool alive = ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(probe);
        if (alive) throw RaisedError(EADDRINUSE, kSource, "another daemon answers on " + path_);
    }
    struct stat st;
    // The socket test keeps a regular file or symbolic link at this path from being removed; bind
    // then fails on it.
    if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path_.c_str());

    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw RaisedError(errno, kSource, std::string("socket: ") + std::strerror(errno));
    // Set before bind so that the socket file never exists with rights for group or others. The
    // umask belongs to the whole process, so it is put back at once.
    mode_t old = ::umask(077);
    int rc = ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int error = errno;
    ::umask(old);
    if (rc != 0 || ::listen(listener_, 8) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        // When bind worked, the failure came from listen or pipe2, and their errno replaces the
        // one saved after bind.
        if (rc == 0) error = errno;
        ::close(listener_);
        listener_ = -1;
        throw RaisedError(error, kSource, "cannot listen on " + path_ + ": " + std::strerror(error));
    }
    stopping_ = false;
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

void ControlSocket::Stop() {
    // Makes a second call do nothing, such as the destructor's after an explicit Stop.
    if (listener_ < 0) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Wakes Serve threads blocked in recv. The descriptors are closed only after the join, so
        // that a number cannot be reused while a thread still works with it.
        for (auto& c : clients_) ::shutdown(c->fd, SHUT_RDWR);
    }
    [[maybe_unused]] ssize_t n = ::write(wake_[1], "x", 1);
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& c : clients_) {
        if (c->thread.joinable()) c->thread.join();
        ::close(c->fd);
    }
    clients_.clear();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    listener_ = wake_[0] = wake_[1] = -1;
    ::unlink(path_.c_str());
}

void ControlSocket::AcceptLoop() {
    AcceptBackoff backoff("control socket " + path_, acceptRest_);
    for (;;) {
        const bool listening = backoff.Ready();
        // poll skips negative descriptors, so while accepting rests only the wake pipe is watched.
        pollfd fds[2] = {{listening ? listener_ : -1, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, backoff.PollTimeout(-1)) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!listening || !(fds[0].revents & POLLIN)) continue;
        int client = backoff.Accept(listener_, SOCK_CLOEXEC);
        acceptsRefused_ = backoff.Exhausted();
        std::lock_guard lock(mutex_);
        // Stop may have run since poll returned. A client added now would miss its shutdown, and
        // Stop could wait for its thread without end.
        if (stopping_) {
            if (client >= 0) ::close(client);
            return;
        }
        // Connections that have ended are cleared away as new ones come.
        std::size_t before = clients_.size();
        std::erase_if(clients_, [](std::unique_ptr<Client>& c) {
            if (!c->done) return false;
            c->thread.join();
            ::close(c->fd);
            return true;
        });
        if (clients_.size() != before) backoff.DescriptorFreed();
        // Tested only after the sweep, so that a failed accept still releases the descriptors of
        // ended connections.
        if (client < 0) continue;
        auto c = std::make_unique<Client>();
        c->fd = client;
        // The thread keeps a pointer to the heap object, which stays put when c is moved and
        // clients_ grows.
        Client* raw = c.get();
        c->thread = std::thread([this, raw] {
            Serve(*raw);
            raw->done = true;
        });
        clients_.push_back(std::move(c));
    }
}

// An answer ends at its first empty line, so it may hold none of its own.
static std::string Framed(const std::string& answer) {
    std::string out;
    out.reserve(answer.size() + 2);
    for (char c : answer) {
        // A space fills the empty line: "a\n\nb" becomes "a\n \nb". With the trailing line ends
        // stripped below, the first "\n\n" on the wire is the closing one.
        if (c == '\n' && !out.empty() && out.back() == '\n') out.push_back(' ');
        out.push_back(c);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out + "\n\n";
}

void ControlSocket::Serve(Client& c) {
    int client = c.fd;
    std::string pending;
    char buf[512];
    for (;;) {
        ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        pending.append(buf, static_cast<std::size_t>(n));
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::string answer;
            // A handler's exception becomes an answer and the connection goes on; let out of the
            // thread function, it would end the process.
            try {
                answer = handler_(line);
            } catch (const std::exception& e) {
                answer = std::string("ERROR ") + e.what();
            }
            if (!WriteAll(client, Framed(answer))) return;
        }
        // Applies to what is left without a line end, so a client that never sends one cannot make
        // pending grow without limit.
        if (pending.size() > kMaxLine) {
            WriteAll(client, "ERROR line too long\n\n");
            return;
        }
    }
}

std::string SendControlCommand(const std::string& path, const std::string& line) {
    sockaddr_un addr = Address(path);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw RaisedError(errno, kSource, std::strerror(errno));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        int error = errno;
        ::close(fd);
        throw RaisedError(error, kSource, "no daemon answers on " + path + ": " + std::strerror(error));
    }
    std::string answer;
    bool sent = WriteAll(fd, line + "\n");
    char buf[512];
    // The whole answer is searched each time because "\n\n" may arrive split over two reads. A
    // failed send skips the loop and ends in the EPIPE error below.
    while (sent && answer.find("\n\n") == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    auto end = answer.find("\n\n");
    if (end == std::string::npos) throw RaisedError(EPIPE, kSource, "the daemon closed the control connection");
    return answer.substr(0, end);
}

}  // namespace nimbrel::sim
