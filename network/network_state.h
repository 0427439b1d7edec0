// Module state of the discovery and connection layer, set by NetMgtStart and
// kept by the network-client wrappers.
#pragma once

#include <cstdint>

namespace nimbrel {

constexpr const char* kModuleWNet = "WNet";
constexpr const char* kModuleNetwork = "NETWORK";
constexpr const char* kModuleNetWFunc = "NetWFunc";

constexpr std::int16_t kTrue = -1;
constexpr std::int16_t kFalse = 0;

// NetWFunc
extern std::int16_t IsWindowsNT;
extern std::int16_t NetWareClientPresent;
extern std::int16_t PrimaryNetwork;  // 2: Microsoft networking is the primary provider, else 1
extern std::int16_t AllowToDisconnect;
extern std::int32_t DefaultConnectionID;
extern std::int32_t StartConnectionID;
extern std::int16_t LastNetWareResult;
// WNet
extern std::int32_t LastNetworkResult;
extern std::int16_t SmbServersWritten;

struct ServerStructureElement;
// The table entry of index; a bad index raises run-time error 9.
ServerStructureElement& ServerRecord(std::int16_t index);

// Tests only: the state before NetMgtStart.
void ResetNetworkStateForTests();

}  // namespace nimbrel
