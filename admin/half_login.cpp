/*
 * Cleans up after a connect that got no login, in two independent parts: one drops the network
 * connection, the other closes the protocol file and settles the row. Both index ServerStructure
 * directly, so index must be valid.
 */
#include "admin/half_login.h"

#include "common/error.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "network/connect.h"
#include "network/network_state.h"

namespace nimbrel::admin {

namespace {
constexpr std::int16_t kStillConnected = 2;
}  // namespace

bool DropNetworkConnection(std::int16_t index) {
    ServerStructureElement& record = ServerStructure[static_cast<std::size_t>(index)];
    if (IsStartConnection(record)) {
        LogLine("Server " + record.ServerName + " holds the start-up connection: it stays connected.");
        return false;
    }
    try {
        // Only a result of 0 counts as dropped; a refusal returns false without a log line here.
        return NetMgtDisconnect(index, record.ServerName, record.ConnectionHandle, kTrue) == 0;
    } catch (const RaisedError& e) {
        LogLine("Dropping the connection to " + record.ServerName + " failed: " + e.Description());
        return false;
    }
}

void EndHalfLogin(std::int16_t index, bool stillConnected) {
    ServerStructureElement& record = ServerStructure[static_cast<std::size_t>(index)];
    if (record.ProtocolHandle != 0) {
        // A raised failure is caught so that the row's state below is still set.
        try {
            std::int16_t server = index;
            NetMgt_ServerProtocolDisable(server);
        } catch (const RaisedError& e) {
            LogLine("Closing the protocol file of " + record.ServerName + " failed: " + e.Description());
        }
    }
    record.Status = stillConnected ? kStillConnected : kFalse;
    if (!stillConnected) record.UserName.clear();
}

}  // namespace nimbrel::admin
