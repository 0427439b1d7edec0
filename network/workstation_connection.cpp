/*
 * Finds the number of this workstation's own connection on a server, by a route that depends on
 * the server record's protocol. For NCP it asks the NetWare client, or an automation object when
 * that client is absent. For SMB it goes through the server's connection slots and compares their
 * network addresses with the workstation's own, so the address and the server's information must
 * be at hand before the scan.
 */
#include "network/workstation_connection.h"

#include <memory>

#include "common/error.h"
#include "common/helpers.h"
#include "common/trace.h"
#include "common/ui.h"
#include "netmgt/connection_requests.h"
#include "netmgt/server_requests.h"
#include "netmgt/server_table.h"
#include "network/discovery.h"
#include "network/network_state.h"
#include "platform/automation.h"
#include "platform/nwcalls.h"

#ifdef NIMBREL_HAVE_WORKSTATION_ADDRESS
#include "datagram/workstation_address.h"
#endif

namespace nimbrel {

namespace {

WorkstationAddressSource& Source() {
    // Created on first use, so it can be set from any start-up code. It is an empty function until
    // a source is installed, and WorkstationAddress tests for that.
    static WorkstationAddressSource source;
    return source;
}

std::string WorkstationAddress() {
    if (Source()) return Source()();
#ifdef NIMBREL_HAVE_WORKSTATION_ADDRESS
    return datagram::GetWorkstationAddress();
#else
    return {};
#endif
}

std::string Trim(const std::string& s) {
    auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Shows the reason and hands back -1, so that a caller can report and leave in one return
// statement.
std::int32_t NotFound(const std::string& reason) {
    Ui().MessageBox(GetProgramIdentity().exeName + " cannot find workstation connection ID.\n" + reason,
                    kStyleExclamation, "");
    return -1;
}

}  // namespace

void SetWorkstationAddressSource(WorkstationAddressSource source) { Source() = std::move(source); }

std::int32_t GetNCPConnectionNumber(std::int16_t index) {
    TraceScope trace(kModuleNetwork, "GetNCPConnectionNumber");
    const ServerStructureElement& record = ServerRecord(index);
    if (NetWareClientPresent != 0) {
        std::uint32_t handle = 0;
        LastNetWareResult = static_cast<std::int16_t>(platform::NWCalls().NWGetConnectionHandle(record.ServerName, handle));
        // The handle decides, not the result code, which is only kept in LastNetWareResult; 0
        // means there is no connection to ask about.
        if (handle == 0) return 0;
        std::uint16_t number = 0;
        return platform::NWCalls().NWGetConnectionNumber(handle, number) == 0 ? number : 0;
    }
    // CreateObject raises an error rather than giving null, so the pointer can be used unchecked;
    // that error passes on to the caller.
    auto bindery = platform::CreateObject(kBinderyProgId);
    std::vector<platform::AutomationValue> args{record.ServerName};
    return platform::AutomationInt(bindery->Call("ConnectionNumber", args));
}

std::int32_t FindWorkstationConnection(std::int16_t index) {
    TraceScope trace(kModuleNetwork, "FindWorkstationConnection");
    const ServerStructureElement& record = ServerRecord(index);
    if (record.Protocol == kProtocolNcp) return GetNCPConnectionNumber(index);
    if (record.Protocol != kProtocolSmb) return NotFound("Unknown connection type");

    const std::string address = Trim(WorkstationAddress());
    if (address.empty()) return NotFound("Unknown TCP/IP address");
    if (NetMgtGetServerInfo(index, record.ProtocolHandle) != kTrue) return NotFound("Incorrect information");

    // Copied, so the limits of the scan stay fixed even if the shared record changes during the
    // calls below.
    const std::int16_t slots = LastServerInformation.MaxUsers;
    const std::int16_t users = LastServerInformation.ConnectedUsers;
    int found = 0;
    for (std::int16_t j = 1; j <= slots; ++j) {
        ConnectionRecord connection;
        // Slots in use may lie apart, so an unreadable or idle one is skipped without being
        // counted.
        if (NetMgtGetConnectionInfo(index, j, connection) != 0 || connection.ConnectionStatus == 0) continue;
        const std::string& text = connection.NetworkAddress;
        if (text.substr(0, text.find('\0')) == address) return connection.ConnectionNumber;
        // Counted after the comparison, so the last user is still tested. With 2 users in slots 2
        // and 5 the scan ends at slot 5, however many slots there are.
        if (++found >= users) break;
    }
    return -1;
}

}  // namespace nimbrel
