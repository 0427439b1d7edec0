/*
 * Keeps copies of datagrams in arrival order: Queue writes at write_, Take reads at read_, and
 * both wrap at the end.
 */
#include "datagram/rings.h"

#include <algorithm>

namespace nimbrel::datagram {

bool DatagramRing::Queue(std::span<const std::uint8_t> datagram) {
    if (datagram.size() > kMaxDatagramSize) return false;
    const int next = (write_ + 1) % Size();
    // One place stays unused, as filling it would make write_ equal read_ and a full ring look
    // empty: with 20 places, write_ 19 and read_ 0, next is 0.
    if (next == read_) return false;
    Entry& e = entries_[static_cast<std::size_t>(write_)];
    std::copy(datagram.begin(), datagram.end(), e.bytes.begin());
    e.length = static_cast<std::int16_t>(datagram.size());
    write_ = next;
    return true;
}

bool DatagramRing::Take(Bytes& datagram) {
    if (Empty()) return false;
    const Entry& e = entries_[static_cast<std::size_t>(read_)];
    datagram.assign(e.bytes.begin(), e.bytes.begin() + e.length);
    read_ = (read_ + 1) % Size();
    return true;
}

}  // namespace nimbrel::datagram
