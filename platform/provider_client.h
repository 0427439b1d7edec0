// One exchange with nimbrel-server's network-provider socket: one request
// packet out, one reply packet back, never waiting longer than asked.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/bytes.h"

namespace nimbrel::platform {

// 0, or an errno: ECONNREFUSED / ENOENT when no provider listens,
// ETIMEDOUT when it does not answer within timeoutMs, EPIPE when it hangs up,
// EACCES when the socket's owner is another user (nothing is sent then).
int ProviderExchange(const std::string& socketPath, std::span<const std::uint8_t> request, Bytes& reply,
                     int timeoutMs);

}  // namespace nimbrel::platform
