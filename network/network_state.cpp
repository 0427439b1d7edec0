/*
 * Holds the state shared by start-up, discovery and the client wrappers, with the values that
 * apply before start-up, and gives checked access to the server table.
 */
#include "network/network_state.h"

#include "common/error.h"
#include "netmgt/server_table.h"

namespace nimbrel {

std::int16_t IsWindowsNT = kFalse;
std::int16_t NetWareClientPresent = kFalse;
std::int16_t PrimaryNetwork = 1;
std::int16_t AllowToDisconnect = kTrue;
std::int32_t DefaultConnectionID = 0;
// Must not be above 0 here, since IsStartConnection takes only positive values as a real
// connection.
std::int32_t StartConnectionID = -1;
std::int16_t LastNetWareResult = 0;
std::int32_t LastNetworkResult = 0;
std::int16_t SmbServersWritten = 0;

ServerStructureElement& ServerRecord(std::int16_t index) {
    // Slot 0 is refused as well: a table of size 3 accepts 1 and 2.
    if (index < 1 || static_cast<std::size_t>(index) >= ServerStructure.size())
        throw RaisedError(9, kModuleNetWFunc, "Subscript out of range");
    return ServerStructure[static_cast<std::size_t>(index)];
}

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
