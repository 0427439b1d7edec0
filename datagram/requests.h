// The requests a workstation sends, built and put into the send queue, and
// the request number of the address echo.
#pragma once

#include <cstdint>

#include "datagram/format.h"
#include "datagram/rings.h"

namespace nimbrel::datagram {

// Find servers: 14 bytes, version 2, Ethernet address zero.
bool QueueFindServersRequest(DatagramRing& sendQueue);
// Reboot one server: 14 bytes with its version and Ethernet address.
bool QueueRebootRequest(DatagramRing& sendQueue, std::uint8_t version, const EthernetAddress& target);
// Set properties: 58 bytes to a version-2 server, 54 to a version-1 server.
// A version-1 server keeps only 12 bytes of the domain name; the rest of the
// field is cleared before the sum, so the sum over the 58-byte layout equals
// the sum over the 52 bytes that travel, whichever of the two the server checks.
Bytes BuildSetPropertiesRequest(ServerDescription values, std::uint8_t version, const EthernetAddress& target);
bool QueueSetPropertiesRequest(DatagramRing& sendQueue, const ServerDescription& values, std::uint8_t version,
                               const EthernetAddress& target);

// A fresh request number: a generator seeded from the clock, then a random
// fraction in [0, 1) times 2147483647.
std::uint32_t NewRequestNumber();

}  // namespace nimbrel::datagram
