// Whether an IP address, its mask and a router make a setting a server can
// live with. Tarlow's properties dialog and nimbrel's ip set both ask here,
// so that neither sends what the other would refuse.
#pragma once

#include <optional>
#include <string>

#include "datagram/format.h"

namespace nimbrel::datagram {

enum class AddressFault {
    kNone,
    kMaskNotContiguous,  // ones must come first, then only zeros
    kMaskEmpty,          // 0.0.0.0 leaves no network part
    kNetworkAddress,     // the host part is all zeros
    kBroadcastAddress,   // the host part is all ones
    kRouterNetworkAddress,
    kRouterBroadcastAddress,
};

// Number of leading one bits, or nullopt when the mask has a gap.
std::optional<int> MaskPrefixLength(const Ipv4Address& mask);

// The first fault of the combination, kNone when it is usable. A router
// outside the address's network is left alone (it may be reached otherwise);
// a /31 or /32 network has no network or broadcast address to avoid.
AddressFault CheckIpSettings(const Ipv4Address& ip, const Ipv4Address& mask,
                             const std::optional<Ipv4Address>& router = std::nullopt);

// One English sentence naming the address at fault.
std::string AddressFaultText(AddressFault fault, const Ipv4Address& ip, const Ipv4Address& mask,
                             const std::optional<Ipv4Address>& router = std::nullopt);

}  // namespace nimbrel::datagram
