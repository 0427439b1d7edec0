#include "network/network_state.h"

namespace nimbrel {

std::int16_t IsWindowsNT = kFalse;
std::int16_t NetWareClientPresent = kFalse;
std::int16_t PrimaryNetwork = 1;
std::int16_t AllowToDisconnect = kTrue;
std::int32_t DefaultConnectionID = 0;
std::int32_t StartConnectionID = -1;
std::int16_t LastNetWareResult = 0;
std::int32_t LastNetworkResult = 0;
std::int16_t SmbServersWritten = 0;

void ResetNetworkStateForTests() {
    IsWindowsNT = kFalse;
    NetWareClientPresent = kFalse;
    PrimaryNetwork = 1;
    AllowToDisconnect = kTrue;
    DefaultConnectionID = 0;
    StartConnectionID = -1;
    LastNetWareResult = 0;
    LastNetworkResult = 0;
    SmbServersWritten = 0;
}

}  // namespace nimbrel
