// The table of servers that answered, in order of discovery, keyed by their
// Ethernet address. Fixed at 5001 records; a new server that finds the table
// full is not taken (known servers still update).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "datagram/format.h"

namespace nimbrel::ipsetter {

struct FoundServer {
    std::uint32_t version = 0;
    datagram::Ipv4Address ipAddress{};
    datagram::Ipv4Address ipMask{};
    datagram::Ipv4Address router{};  // zero for a version-1 server
    std::array<std::uint8_t, 16> serverName{};
    std::array<std::uint8_t, 16> domainName{};
    datagram::EthernetAddress ethernet{};
};

class FoundServerTable {
public:
    static constexpr int kCapacity = 5001;

    int Count() const { return static_cast<int>(records_.size()); }
    const FoundServer& At(int index) const { return records_.at(static_cast<std::size_t>(index)); }
    // Index of the server with this Ethernet address, or -1.
    int Find(const datagram::EthernetAddress& ethernet) const;
    // Stores the description under its Ethernet address; the index, or -1
    // when the server is new and the table is full. isNew tells which.
    int AddOrUpdate(const datagram::ServerDescription& description, bool& isNew);
    void Clear() { records_.clear(); }

private:
    std::vector<FoundServer> records_;
};

}  // namespace nimbrel::ipsetter
