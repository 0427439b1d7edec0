// The provider's answer to an enumeration, decoded: untrusted bytes from
// another process, so every count and length is checked against the packet.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/network_client.h"

namespace nimbrel::platform {

// False when the reply cannot be read (short, trailing bytes, a count beyond
// the packet). On true, `answer` is the provider's answer and, when it is 0,
// `entries` holds the records with their texts in the wire code page.
bool DecodeEnumerationReply(std::span<const std::uint8_t> reply, std::uint32_t& answer,
                            std::vector<NetResource>& entries);

}  // namespace nimbrel::platform
