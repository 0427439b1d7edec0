// An in-memory socket library: failures chosen per call, datagrams to receive
// queued by the test, everything sent recorded.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "platform/udp_socket.h"

namespace nimbrel::testing {

// Stands in for the system's sockets without checking handles: a call on an unknown or closed
// handle behaves like one on an open socket. Failing calls return the library's error value and
// leave the code for LastError, except Startup, which returns its code directly.
class FakeSockets : public platform::UdpSocketApi {
public:
    // Failures: 0 = succeed, otherwise the error code of the failing call.
    int startup = 0;
    int cleanupError = 0;
    // Each call uses up one entry, 0 meaning success; once the queue is empty, creation succeeds.
    std::deque<int> createErrors;  // per CreateUdpSocket call, in order
    int bindError = 0;
    // Keyed by handle. Handles count up from 3 in order of successful creation, so a test can name
    // them beforehand.
    std::map<platform::SocketHandle, int> nonBlockErrors;
    int broadcastError = 0;
    // Used up one per send like createErrors. A failed send is neither recorded nor passed to
    // onSend.
    std::deque<int> sendErrors;
    std::map<platform::SocketHandle, int> closeErrors;

    // What ReceiveFrom answers, oldest first: bytes, or an error code; an
    // empty queue answers "would block".
    struct Incoming {
        Bytes bytes;
        int error = 0;
    };
    // One queue serves all sockets, whichever handle asks.
    std::deque<Incoming> incoming;
    // Called on every send, so that a test can answer what was sent.
    std::function<void(const Bytes&)> onSend;

    std::vector<Bytes> sent;
    std::vector<platform::SocketAddress> sentTo;
    std::vector<platform::SocketHandle> created, closed;
    std::optional<platform::SocketAddress> boundTo;
    std::vector<platform::SocketHandle> nonBlocking, broadcasting;
    std::map<platform::SocketHandle, int> receiveBuffers;
    int cleanups = 0;
    int receives = 0;

    int Startup() override { return startup; }
    int Cleanup() override {
        ++cleanups;
        return Fail(cleanupError);
    }
    platform::SocketHandle CreateUdpSocket() override {
        if (!createErrors.empty()) {
            int e = createErrors.front();
            createErrors.pop_front();
            // A failed creation uses up no handle number: with errors 0, e, 0 the calls give 3, a
            // failure, then 4.
            if (e != 0) {
                error_ = e;
                return platform::kNoSocket;
            }
        }
        platform::SocketHandle s = next_++;
        created.push_back(s);
        return s;
    }
    int BindShared(platform::SocketHandle, const platform::SocketAddress& local) override {
        if (bindError == 0) boundTo = local;
        return Fail(bindError);
    }
    int SetNonBlocking(platform::SocketHandle s) override {
        // A handle listed in nonBlockErrors is not added to nonBlocking.
        if (nonBlockErrors.count(s)) return Fail(nonBlockErrors[s]);
        nonBlocking.push_back(s);
        return 0;
    }
    int SetBroadcast(platform::SocketHandle s) override {
        if (broadcastError == 0) broadcasting.push_back(s);
        return Fail(broadcastError);
    }
    int SetReceiveBuffer(platform::SocketHandle s, int bytes) override {
        receiveBuffers[s] = bytes;
        return 0;
    }
    int SendTo(platform::SocketHandle, std::span<const std::uint8_t> bytes,
               const platform::SocketAddress& to) override {
        if (!sendErrors.empty()) {
            int e = sendErrors.front();
            sendErrors.pop_front();
            if (e != 0) return Fail(e);
        }
        sent.emplace_back(bytes.begin(), bytes.end());
        sentTo.push_back(to);
        // Runs after the datagram is recorded and before SendTo returns, so an answer pushed to
        // incoming here is ready for the next receive.
        if (onSend) onSend(sent.back());
        return static_cast<int>(bytes.size());
    }
    int ReceiveFrom(platform::SocketHandle, std::span<std::uint8_t> buffer, platform::SocketAddress*) override {
        // Counts calls, including those that fail or find nothing.
        ++receives;
        if (incoming.empty()) return Fail(platform::kWsaEWouldBlock);
        Incoming in = incoming.front();
        incoming.pop_front();
        if (in.error != 0) return Fail(in.error);
        // A datagram longer than the buffer is cut without an error. The sender's address is not
        // filled in.
        std::size_t n = std::min(in.bytes.size(), buffer.size());
        std::copy(in.bytes.begin(), in.bytes.begin() + static_cast<std::ptrdiff_t>(n), buffer.begin());
        return static_cast<int>(n);
    }
    int CloseSocket(platform::SocketHandle s) override {
        // Recorded before the failure check, so a close that fails still counts as attempted.
        closed.push_back(s);
        if (closeErrors.count(s)) return Fail(closeErrors[s]);
        return 0;
    }
    int LastError() override { return error_; }

private:
    // Turns a configured code into a return value. Code 0 leaves the previous LastError in place,
    // so a success does not clear it.
    int Fail(int e) {
        if (e == 0) return 0;
        error_ = e;
        return platform::kSocketError;
    }
    platform::SocketHandle next_ = 3;
    int error_ = 0;
};

}  // namespace nimbrel::testing
