/*
 * Offers UDP over POSIX sockets behind an interface with Winsock-style results: kSocketError or
 * kNoSocket on failure, with the reason read from LastError. Failing system calls pass through
 * Failed, which translates errno with WsaErrorFromErrno and stores it per thread. A caller creates
 * a socket, sets its options, binds it if it is to receive on a known port, and closes it by the
 * same handle.
 */
#include "platform/udp_socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nimbrel::platform {

int WsaErrorFromErrno(int error) {
    switch (error) {
        case 0: return 0;
        case EINTR: return kWsaEIntr;
        case EBADF: return kWsaEBadF;
        case EACCES:
        case EPERM: return kWsaEAcces;
        case EFAULT: return kWsaEFault;
        case EINVAL: return kWsaEInval;
        case EMFILE:
        case ENFILE: return kWsaEMFile;
#if EAGAIN != EWOULDBLOCK
        // Where both names have the same value, a second case label would not compile.
        case EAGAIN:
#endif
        case EWOULDBLOCK: return kWsaEWouldBlock;
        case ENOTSOCK: return kWsaENotSock;
        case EMSGSIZE: return kWsaEMsgSize;
        case EPROTONOSUPPORT: return kWsaEProtoNoSupport;
        case EAFNOSUPPORT: return kWsaEAfNoSupport;
        case EADDRINUSE: return kWsaEAddrInUse;
        case EADDRNOTAVAIL: return kWsaEAddrNotAvail;
        case ENETDOWN: return kWsaENetDown;
        case ENETUNREACH: return kWsaENetUnreach;
        case ECONNREFUSED: return kWsaEConnRefused;
        case EHOSTUNREACH: return kWsaEHostUnreach;
        case ENOBUFS:
        case ENOMEM: return kWsaENoBufs;
        // An errno without a counterpart here passes through as it is, so callers can meet a plain
        // errno number.
        default: return error;
    }
}

namespace {

sockaddr_in ToSockaddr(const SocketAddress& a) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // The port needs converting to network order, unlike the address: 5100 is 0x13EC and travels
    // as the bytes 13 EC.
    sa.sin_port = htons(a.port);
    std::memcpy(&sa.sin_addr.s_addr, a.address.data(), 4);  // already in network order
    return sa;
}

class PosixUdpSockets : public UdpSocketApi {
public:
    // POSIX sockets need no library set up or torn down, so both calls simply succeed.
    int Startup() override { return 0; }
    int Cleanup() override { return 0; }

    SocketHandle CreateUdpSocket() override {
        // Close-on-exec keeps a started program from inheriting the socket and holding its port.
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        return Result(fd) < 0 ? kNoSocket : fd;
    }

    int BindShared(SocketHandle s, const SocketAddress& local) override {
        // Both options must be set before bind to have effect on it. With SO_REUSEPORT, Linux lets
        // sockets share a port only if each of them set the option and they belong to the same
        // effective user.
        int on = 1;
        if (Result(::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on)) < 0) return kSocketError;
        if (Result(::setsockopt(s, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on)) < 0) return kSocketError;
        sockaddr_in sa = ToSockaddr(local);
        return Status(::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    }

    int SetNonBlocking(SocketHandle s) override {
        // The present flags are read first, so that adding O_NONBLOCK does not clear the others.
        int flags = ::fcntl(s, F_GETFL);
        if (Result(flags) < 0) return kSocketError;
        return Status(::fcntl(s, F_SETFL, flags | O_NONBLOCK));
    }

    // Needed before SendTo goes to a broadcast address; without it the system refuses with EACCES,
    // reported as kWsaEAcces.
    int SetBroadcast(SocketHandle s) override {
        int on = 1;
        return Status(::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on));
    }

    int SetReceiveBuffer(SocketHandle s, int bytes) override {
        // Beyond the system's ceiling (net.core.rmem_max) only a privileged
        // process may go; anyone else gets the ceiling.
        if (::setsockopt(s, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0) return 0;
        // A request cut to the ceiling still returns 0, so success does not mean the full size was
        // granted.
        return Status(::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes));
    }

    int SendTo(SocketHandle s, std::span<const std::uint8_t> bytes, const SocketAddress& to) override {
        sockaddr_in sa = ToSockaddr(to);
        ssize_t n = ::sendto(s, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa),
                             sizeof sa);
        return n < 0 ? Failed() : static_cast<int>(n);
    }

    // Returns the datagram's length, where 0 is an empty datagram and not an end. One longer than
    // the buffer is cut to fit and its rest is lost. On a non-blocking socket with nothing
    // waiting, the result is kSocketError with kWsaEWouldBlock.
    int ReceiveFrom(SocketHandle s, std::span<std::uint8_t> buffer, SocketAddress* from) override {
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        ssize_t n = ::recvfrom(s, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sa), &len);
        if (n < 0) return Failed();
        if (from) {
            std::memcpy(from->address.data(), &sa.sin_addr.s_addr, 4);
            from->port = ntohs(sa.sin_port);
        }
        // Only a successful receive clears the error; after other successful calls LastError may
        // still hold an older failure.
        lastError_ = 0;
        return static_cast<int>(n);
    }

    int CloseSocket(SocketHandle s) override { return Status(::close(s)); }

    int LastError() override { return lastError_; }

private:
    // Must run straight after the failing call, before anything else can change errno.
    int Failed() {
        lastError_ = WsaErrorFromErrno(errno);
        return kSocketError;
    }
    int Result(int r) {
        if (r < 0) return Failed();
        return r;
    }
    int Status(int r) { return r < 0 ? Failed() : 0; }

    // One value per thread, as with errno: it covers all sockets the thread uses, and must be read
    // on the thread whose call failed.
    static thread_local int lastError_;
};

thread_local int PosixUdpSockets::lastError_ = 0;

}  // namespace

UdpSocketApi& SystemUdpSockets() {
    // Created on first use and shared by all callers; the object holds no state of its own beyond
    // the per-thread error.
    static PosixUdpSockets sockets;
    return sockets;
}

}  // namespace nimbrel::platform
