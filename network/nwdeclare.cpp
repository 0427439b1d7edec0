/*
 * Fetches the default NetWare connection into the shared state.
 */
#include "network/nwdeclare.h"

#include "common/trace.h"
#include "network/network_state.h"
#include "platform/nwcalls.h"

namespace nimbrel {

std::int16_t NWCall_GetConnID() {
    TraceScope trace(kModuleNetWFunc, "NWCall_GetConnID");
    std::uint32_t connection = static_cast<std::uint32_t>(DefaultConnectionID);
    // The variable goes in holding the current ID and is stored back whatever the answer, so
    // callers must check the result before using it.
    std::uint16_t answer = platform::NWCalls().NWGetDefaultConnectionID(connection);
    DefaultConnectionID = static_cast<std::int32_t>(connection);
    LastNetWareResult = static_cast<std::int16_t>(answer);
    return answer == 0 ? kTrue : kFalse;
}

}  // namespace nimbrel
