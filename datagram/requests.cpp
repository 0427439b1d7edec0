/*
 * Puts encoded requests into the caller's send ring and makes request numbers. Each Queue function
 * passes on the ring's answer: these requests are within the size limit, so false means that the
 * ring was full.
 */
#include "datagram/requests.h"

#include <chrono>
#include <random>

namespace nimbrel::datagram {

bool QueueFindServersRequest(DatagramRing& sendQueue) { return sendQueue.Queue(EncodeFindRequest()); }

bool QueueRebootRequest(DatagramRing& sendQueue, std::uint8_t version, const EthernetAddress& target) {
    return sendQueue.Queue(EncodeRebootRequest(version, target));
}

Bytes BuildSetPropertiesRequest(ServerDescription values, std::uint8_t version, const EthernetAddress& target) {
    // values is a copy, so the caller's name stays whole. A 20-byte name loses bytes 12..19, which
    // leaves offsets 52..55 of the layout zero before the sum.
    if (version < 2 && values.domainName.size() > kV1DomainBytes) values.domainName.resize(kV1DomainBytes);
    return EncodeSetPropertiesRequest(values, version, target);
}

bool QueueSetPropertiesRequest(DatagramRing& sendQueue, const ServerDescription& values, std::uint8_t version,
                               const EthernetAddress& target) {
    return sendQueue.Queue(BuildSetPropertiesRequest(values, version, target));
}

std::uint32_t NewRequestNumber() {
    const auto seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
                      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937_64 generator(seed);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    // The product stays below 2^31, so the top bit is never set.
    return static_cast<std::uint32_t>(fraction(generator) * 2147483647.0);
}

}  // namespace nimbrel::datagram
