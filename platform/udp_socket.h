// UDP sockets for the datagram protocol, with the error codes of the Windows
// socket library so that the windows and tests speak the same numbers as the
// messages do. An interface with a POSIX implementation; tests bring a fake.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace nimbrel::platform {

// Socket error codes as the programs report them.
inline constexpr int kWsaEIntr = 10004;
inline constexpr int kWsaEBadF = 10009;
inline constexpr int kWsaEAcces = 10013;
inline constexpr int kWsaEFault = 10014;
inline constexpr int kWsaEInval = 10022;
inline constexpr int kWsaEMFile = 10024;
inline constexpr int kWsaEWouldBlock = 10035;
inline constexpr int kWsaENotSock = 10038;
inline constexpr int kWsaEMsgSize = 10040;
inline constexpr int kWsaEProtoNoSupport = 10043;
inline constexpr int kWsaEAfNoSupport = 10047;
inline constexpr int kWsaEAddrInUse = 10048;
inline constexpr int kWsaEAddrNotAvail = 10049;
inline constexpr int kWsaENetDown = 10050;
inline constexpr int kWsaENetUnreach = 10051;
inline constexpr int kWsaEConnRefused = 10061;
inline constexpr int kWsaEHostUnreach = 10065;
inline constexpr int kWsaENoBufs = 10055;
inline constexpr int kWsaSysNotReady = 10091;
inline constexpr int kWsaVerNotSupported = 10092;
inline constexpr int kWsaNotInitialised = 10093;

// errno to the socket error code; unknown values keep their errno number.
int WsaErrorFromErrno(int error);

using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;
inline constexpr int kSocketError = -1;
// Startup result when the socket library itself cannot be loaded.
inline constexpr int kSocketLibraryMissing = -1;

struct SocketAddress {
    std::array<std::uint8_t, 4> address{};  // dotted order, first number first
    std::uint16_t port = 0;                 // host order
};

class UdpSocketApi {
public:
    virtual ~UdpSocketApi() = default;

    // 0, an error code, or kSocketLibraryMissing.
    virtual int Startup() = 0;
    // 0 or kSocketError.
    virtual int Cleanup() = 0;
    // A UDP socket or kNoSocket.
    virtual SocketHandle CreateUdpSocket() = 0;
    // Binds and shares the port with other programs on this host (reuse of
    // address and port), so several programs and the simulated servers can
    // listen on it together. 0 or kSocketError.
    virtual int BindShared(SocketHandle socket, const SocketAddress& local) = 0;
    virtual int SetNonBlocking(SocketHandle socket) = 0;
    virtual int SetBroadcast(SocketHandle socket) = 0;
    // Asks for a receive buffer of `bytes`; the system may grant less. 0 or
    // kSocketError. Sockets without such a setting keep their default.
    virtual int SetReceiveBuffer(SocketHandle, int) { return 0; }
    // Bytes sent or kSocketError.
    virtual int SendTo(SocketHandle socket, std::span<const std::uint8_t> bytes, const SocketAddress& to) = 0;
    // Bytes received or kSocketError; a datagram longer than the buffer is cut.
    virtual int ReceiveFrom(SocketHandle socket, std::span<std::uint8_t> buffer, SocketAddress* from) = 0;
    virtual int CloseSocket(SocketHandle socket) = 0;
    // Error code of the last failing call on this thread.
    virtual int LastError() = 0;
};

// POSIX sockets of this host.
UdpSocketApi& SystemUdpSockets();

}  // namespace nimbrel::platform
