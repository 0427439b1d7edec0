// The datagram side of one simulated server, without sockets: datagrams in,
// replies out. The socket front (udp_front.h) feeds it and sends what it
// returns to the configured broadcast address.
//
// Thread safety: every public member locks the responder's own mutex; the
// engine locks its own.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "common/bytes.h"
#include "datagram/format.h"
#include "server/engine/engine.h"

namespace nimbrel::sim {

// Faults applied to the replies and announcements this server sends. A count
// affects that many next datagrams; kAlways affects every one until changed.
struct DatagramFaults {
    static constexpr int kAlways = -1;
    int drop = 0;       // not sent at all
    int duplicate = 0;  // sent twice
    int corrupt = 0;    // sent with the checksum bytes altered
    std::int64_t delayMs = 0;  // every datagram waits this long before it leaves
    bool operator==(const DatagramFaults&) const = default;
};

// One datagram to send: after delayMs, to the broadcast address and port.
struct Outgoing {
    Bytes bytes;
    std::int64_t delayMs = 0;
};

class DatagramResponder {
public:
    // The server announces itself at the first Poll after construction.
    explicit DatagramResponder(ServerEngine& engine);

    // A received datagram and the IPv4 address it came from. Invalid,
    // foreign and unknown datagrams give no reply; nor does a server that is
    // rebooting or has vanished.
    std::vector<Outgoing> Handle(std::span<const std::uint8_t> datagram, const datagram::Ipv4Address& from);
    // Announcement due (at start, and when a reboot has ended), if any.
    std::vector<Outgoing> Poll();

    void SetFaults(const DatagramFaults& faults);
    DatagramFaults GetFaults() const;

    ServerEngine& Engine() const { return engine_; }

private:
    bool Silent() const;
    Bytes Description(std::uint8_t direction, std::uint8_t command) const;
    std::vector<Outgoing> Answer(std::span<const std::uint8_t> d, const datagram::Ipv4Address& from);
    std::vector<Outgoing> SetProperties(std::span<const std::uint8_t> d);
    std::vector<Outgoing> WithFaults(Bytes reply);

    ServerEngine& engine_;
    mutable std::mutex mutex_;
    DatagramFaults faults_;
    bool announceDue_ = true;
    std::int64_t rebootsSeen_ = 0;
};

}  // namespace nimbrel::sim
