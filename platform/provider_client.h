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
// 0 when the peer of a connected Unix socket runs as this process's
// effective user or as root; EACCES for anyone else, or an errno when the
// kernel does not say.
int CheckSocketPeer(int fd);

int ProviderExchange(const std::string& socketPath, std::span<const std::uint8_t> request, Bytes& reply,
                     int timeoutMs);

}  // namespace nimbrel::platform
