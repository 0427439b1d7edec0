// Which of a server's connections is this workstation's own: asked of the
// NetWare client for NCP, found by the workstation's address for SMB.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace nimbrel {

// The connection number; -1 when it cannot be found, 0 when the NetWare path finds none.
std::int32_t FindWorkstationConnection(std::int16_t index);
std::int32_t GetNCPConnectionNumber(std::int16_t index);

// Where the workstation's address comes from: the datagram address echo
// when the datagram layer is built in; tests install their own. The source
// returns dotted text, or empty when no server answered.
using WorkstationAddressSource = std::function<std::string()>;
void SetWorkstationAddressSource(WorkstationAddressSource source);

}  // namespace nimbrel
