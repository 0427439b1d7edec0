// The two datagram queues of the IP setter: rings of 20 entries that hold at
// most 19 datagrams (full when the write position is one behind the read one).
// The receive ring may be given more places (see steps.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/bytes.h"
#include "datagram/format.h"

namespace nimbrel::datagram {

class DatagramRing {
public:
    static constexpr int kEntries = 20;

    // A ring of `entries` places, holding one datagram fewer.
    explicit DatagramRing(int entries = kEntries) : entries_(static_cast<std::size_t>(entries)) {}

    // Appends a copy; a full ring or a datagram above 80 bytes is dropped
    // silently (false).
    bool Queue(std::span<const std::uint8_t> datagram);
    // The oldest entry, or false when the ring is empty.
    bool Take(Bytes& datagram);

    bool Empty() const { return read_ == write_; }
    int Count() const { return (write_ - read_ + Size()) % Size(); }
    // Datagrams that can still be queued.
    int FreePlaces() const { return Size() - 1 - Count(); }
    void Clear() { read_ = write_ = 0; }

private:
    struct Entry {
        std::array<std::uint8_t, kMaxDatagramSize> bytes{};
        std::int16_t length = 0;
    };
    int Size() const { return static_cast<int>(entries_.size()); }
    std::vector<Entry> entries_;
    int read_ = 0;
    int write_ = 0;
};

inline bool QueueDatagram(DatagramRing& ring, std::span<const std::uint8_t> datagram) {
    return ring.Queue(datagram);
}
inline bool TakeDatagram(DatagramRing& ring, Bytes& datagram) { return ring.Take(datagram); }

}  // namespace nimbrel::datagram
