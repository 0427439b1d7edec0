// A bounded search for the servers of the network, for callers without an
// event loop (the network client's enumeration): one find request to the
// broadcast address, then every description that arrives within the time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datagram/format.h"
#include "platform/udp_settings.h"
#include "platform/udp_socket.h"

namespace nimbrel::datagram {

struct FoundServer {
    std::string name;
    Ipv4Address address{};
    std::uint8_t version = 0;
    EthernetAddress ethernet{};
};

struct SearchResult {
    std::vector<FoundServer> servers;  // one per Ethernet address, in order of arrival
    int error = 0;                     // the socket error that stopped the search, or 0
};

// Answers to the find request and announcements both count: a server that
// announces itself meanwhile is as present as one that answered.
SearchResult FindServersWithin(const platform::DatagramSettings& settings, int waitMs,
                               platform::UdpSocketApi& api = platform::SystemUdpSockets());

// A server still without an IP configuration (0.0.0.0 or 1.1.1.1) cannot be
// reached by address.
bool HasUsableAddress(const FoundServer& server);

}  // namespace nimbrel::datagram
