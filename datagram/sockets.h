// The socket set of the datagram protocol: a receive socket bound to any
// address on the datagram port and a broadcasting send socket. Opening and
// closing are shared by the two programs; each shows its own messages.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/udp_settings.h"
#include "platform/udp_socket.h"

namespace nimbrel::datagram {

// Receive buffer asked for: the answers of a whole network to one broadcast
// arrive within milliseconds and wait there for the next receive step. The
// system counts some 1 to 2 KB per small datagram, so this holds thousands.
inline constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;

struct SocketSet {
    platform::UdpSocketApi* api = &platform::SystemUdpSockets();
    platform::DatagramSettings settings;
    platform::SocketHandle receiveSocket = platform::kNoSocket;
    platform::SocketHandle sendSocket = platform::kNoSocket;
    bool started = false;  // the socket library is in use
    std::int32_t lastResult = 0;
    std::int32_t lastError = 0;
};

// Where opening stopped.
enum class OpenFailure {
    kNone,
    kLibraryMissing,
    kStartup,
    kReceiveCreate,
    kReceiveBind,
    kReceiveBlocking,
    kSendCreate,
    kSendBlocking,
    kBroadcast,
};
struct OpenOutcome {
    OpenFailure failure = OpenFailure::kNone;
    int error = 0;  // the socket error code of the failing call
};

// Opens the set without showing anything; what was opened before a failure
// stays open for CloseSocketSet.
OpenOutcome OpenSocketSet(SocketSet& set);

enum class CloseStep { kReceiveSocket, kSendSocket, kCleanup };
// Closes what is open, trying every step even when one before failed; each
// failure is handed to onFailure with its error code.
void CloseSocketSet(SocketSet& set, const std::function<void(CloseStep, int error)>& onFailure);

// One datagram to the broadcast address and port; bytes sent or kSocketError
// (the code in set.lastError).
int SendToBroadcast(SocketSet& set, std::span<const std::uint8_t> datagram);
// One datagram from the receive socket; bytes or kSocketError (set.lastError).
int ReceiveOne(SocketSet& set, std::span<std::uint8_t> buffer);

// The IP setter's open and close, with its messages (texts 768 to 785).
bool OpenDatagramSockets(SocketSet& set);
void CloseDatagramSockets(SocketSet& set);

}  // namespace nimbrel::datagram
