// Start-up of the network layer and the connect and disconnect routines
// shared by both programs.
#pragma once

#include <cstdint>
#include <string>

namespace nimbrel {

struct ServerStructureElement;

constexpr std::int16_t kNetWareFlags = 768;
constexpr std::int16_t kResultOldServer = 60;
constexpr std::int16_t kResultNotOpen = 66;
constexpr std::int16_t kResultBadFlags = 100;
constexpr std::int16_t kResultProtected = -1;
constexpr std::int16_t kFirstSupportedVersion = 4000;

// 0, or 100 when flags was not 0 on entry; flags becomes 768 with the
// NetWare library. owner is kept and not used.
std::int16_t NetMgtStart(std::int16_t& flags, const void* owner = nullptr);

// 0 connected with the protocol file open; 60 the server is older than 4.0;
// 66 connected but the protocol file did not open. A refused network
// connection is raised by the network client wrapper.
std::int16_t NetMgtConnect(std::int16_t index, const std::string& serverName, const std::string& userName,
                           const std::string& password, std::int16_t& status, std::int32_t& connectionHandle);

// The workstation's default NetWare connection from before the program
// started. Only a real one counts: without it (0) every server reached over
// Microsoft networking (handle 0 too) would match.
bool IsStartConnection(const ServerStructureElement& record);

// 0 disconnected; -1 refused (protected); else the wrapper's code.
std::int16_t NetMgtDisconnect(std::int16_t index, const std::string& serverName, std::int32_t& connectionHandle,
                              std::int16_t force);

}  // namespace nimbrel
