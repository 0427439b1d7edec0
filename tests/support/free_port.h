// A UDP or TCP port on loopback that nothing holds right now, for tests that
// need their own datagram port or listening address.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace nimbrel::testing {

// type: SOCK_DGRAM or SOCK_STREAM.
inline std::uint16_t FreeLoopbackPort(int type) {
    int fd = ::socket(AF_INET, type, 0);
    if (fd < 0) return 0;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        ::close(fd);
        return 0;
    }
    ::close(fd);
    return ntohs(sa.sin_port);
}

inline std::uint16_t FreeUdpPort() { return FreeLoopbackPort(SOCK_DGRAM); }
inline std::uint16_t FreeTcpPort() { return FreeLoopbackPort(SOCK_STREAM); }

}  // namespace nimbrel::testing
