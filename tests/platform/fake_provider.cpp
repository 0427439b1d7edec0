/*
 * Answers request packets on a Unix socket from one background thread. Its poll loop accepts
 * clients, receives a packet, records it and then asks the handler for a reply. The record is
 * shared with the test's thread under a mutex; the handler runs outside that lock. To stop, the
 * destructor sets the flag, wakes the poll through a pipe and joins the thread before it closes
 * what the loop was using.
 */
#include "tests/platform/fake_provider.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace nimbrel::testing {

FakeProvider::FakeProvider(std::string path, Handler handler) : path_(std::move(path)), handler_(std::move(handler)) {
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strncpy(sa.sun_path, path_.c_str(), sizeof sa.sun_path - 1);
    ::unlink(path_.c_str());
    listenFd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listenFd_, 8) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("fake provider cannot listen on " + path_);
    // Started last, when the socket listens and the pipe exists, because Run uses both at once.
    thread_ = std::thread([this] { Run(); });
}

FakeProvider::~FakeProvider() {
    stop_ = true;
    char c = 1;
    [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
    thread_.join();
    for (int fd : {listenFd_, wake_[0], wake_[1]}) ::close(fd);
    ::unlink(path_.c_str());
}

std::vector<Bytes> FakeProvider::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeProvider::Run() {
    std::vector<int> clients;
    Bytes buffer(65536);
    while (!stop_) {
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (int fd : clients) fds.push_back({fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 1000) <= 0) continue;
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) clients.push_back(fd);
        }
        // Entries 0 and 1 are the pipe and the listening socket. The loop walks the list as
        // polled, so removing a client does not shift it, and one just accepted waits for the next
        // round.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            int fd = fds[i].fd;
            ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                ::close(fd);
                std::erase(clients, fd);
                continue;
            }
            Bytes request(buffer.begin(), buffer.begin() + n);
            {
                // Recorded before the reply goes out, so a test that has its answer also finds its
                // request.
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            if (auto reply = handler_(request)) ::send(fd, reply->data(), reply->size(), MSG_NOSIGNAL);
        }
    }
    for (int fd : clients) ::close(fd);
}

}  // namespace nimbrel::testing
