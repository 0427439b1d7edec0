// Loopback helpers of the IP setter's tests: a free datagram port, and a
// socket that hears the broadcasts on that port (as a server does) and can
// send datagrams as a server would.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/bytes.h"
#include "tests/support/free_port.h"

namespace nimbrel::testing {

class BroadcastListener {
public:
    explicit BroadcastListener(std::uint16_t port) : port_(port) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in sa = Broadcast();
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~BroadcastListener() { ::close(fd_); }
    bool Bound() const { return bound_; }

    // Everything heard since the last call.
    std::vector<Bytes> Drain() {
        std::vector<Bytes> out;
        std::uint8_t buffer[512];
        for (;;) {
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n < 0) break;
            out.emplace_back(buffer, buffer + n);
        }
        return out;
    }
    void Send(const Bytes& datagram) {
        sockaddr_in sa = Broadcast();
        ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }

private:
    sockaddr_in Broadcast() const {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port_);
        sa.sin_addr.s_addr = htonl(0x7FFFFFFF);  // 127.255.255.255
        return sa;
    }
    std::uint16_t port_;
    int fd_ = -1;
    bool bound_ = false;
};

}  // namespace nimbrel::testing
