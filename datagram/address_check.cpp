/*
 * Finds the first fault in an address, mask and router, and turns it into a sentence. The work is
 * done on 32-bit integers, so one AND with the mask splits an address into network and host part.
 * The mask is judged before the addresses, because the edge tests mean nothing with a gapped or
 * empty mask.
 */
#include "datagram/address_check.h"

namespace nimbrel::datagram {

namespace {

std::uint32_t Bits(const Ipv4Address& a) {
    return (std::uint32_t{a[0]} << 24) | (std::uint32_t{a[1]} << 16) | (std::uint32_t{a[2]} << 8) | a[3];
}

// Set when the address is its network's own address or its broadcast address.
std::optional<bool> Edge(std::uint32_t address, std::uint32_t mask) {
    const std::uint32_t host = address & ~mask;
    if (host == 0) return false;
    if (host == ~mask) return true;
    return std::nullopt;
}

}  // namespace

std::optional<int> MaskPrefixLength(const Ipv4Address& mask) {
    const std::uint32_t m = Bits(mask);
    const std::uint32_t inverted = ~m;
    // Contiguous when the zeros below the ones form 0...01...1.
    if ((inverted & (inverted + 1)) != 0) return std::nullopt;
    int ones = 0;
    for (std::uint32_t bit = 0x80000000u; bit != 0 && (m & bit) != 0; bit >>= 1) ++ones;
    return ones;
}

AddressFault CheckIpSettings(const Ipv4Address& ip, const Ipv4Address& mask, const std::optional<Ipv4Address>& router) {
    const auto prefix = MaskPrefixLength(mask);
    if (!prefix) return AddressFault::kMaskNotContiguous;
    if (*prefix == 0) return AddressFault::kMaskEmpty;
    if (*prefix >= 31) return AddressFault::kNone;
    const std::uint32_t m = Bits(mask);
    if (auto edge = Edge(Bits(ip), m))
        return *edge ? AddressFault::kBroadcastAddress : AddressFault::kNetworkAddress;
    // The router's host part is judged with the server's mask, which fits only when both share a
    // network.
    if (router && (Bits(*router) & m) == (Bits(ip) & m))
        if (auto edge = Edge(Bits(*router), m))
            return *edge ? AddressFault::kRouterBroadcastAddress : AddressFault::kRouterNetworkAddress;
    return AddressFault::kNone;
}

std::string AddressFaultText(AddressFault fault, const Ipv4Address& ip, const Ipv4Address& mask,
                             const std::optional<Ipv4Address>& router) {
    const std::string m = IpAddressText(mask);
    const std::string r = router ? IpAddressText(*router) : "";
    switch (fault) {
    case AddressFault::kNone: return "";
    case AddressFault::kMaskNotContiguous:
        return "The IP mask " + m + " is not contiguous: its one bits must all come before its zero bits.";
    case AddressFault::kMaskEmpty: return "The IP mask 0.0.0.0 leaves no network part.";
    case AddressFault::kNetworkAddress:
        return "The IP address " + IpAddressText(ip) + " is the network address of its network (mask " + m + ").";
    case AddressFault::kBroadcastAddress:
        return "The IP address " + IpAddressText(ip) + " is the broadcast address of its network (mask " + m + ").";
    case AddressFault::kRouterNetworkAddress:
        return "The router IP address " + r + " is the network address of the server's network (mask " + m + ").";
    case AddressFault::kRouterBroadcastAddress:
        return "The router IP address " + r + " is the broadcast address of the server's network (mask " + m + ").";
    }
    return "";
}

}  // namespace nimbrel::datagram
