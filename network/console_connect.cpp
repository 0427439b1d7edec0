/*
 * Connects and disconnects a table entry for the console and turns the network layer's result
 * codes into true or false. Connecting catches raised errors and shows them, while disconnecting
 * lets them pass to the caller. The entry's Status decides whether a connection is attempted at
 * all.
 */
#include "network/console_connect.h"

#include "common/error.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "netmgt/server_table.h"
#include "network/connect.h"
#include "network/network_state.h"

namespace nimbrel {

std::string ConsoleUserName;
std::string ConsolePassword;
std::int16_t ConnectedServerIndex = 0;

std::int16_t ConnectServer(std::int16_t index, std::int16_t& showMessages) {
    if (index < 1 || static_cast<std::size_t>(index) >= ServerStructure.size()) return kFalse;
    ServerStructureElement& record = ServerStructure[static_cast<std::size_t>(index)];
    // NetMgtConnect makes the same test but shows its text unasked; testing here lets showMessages
    // = 0 keep it silent.
    if (record.Version < kFirstSupportedVersion) {
        if (showMessages != 0) Ui().MessageBox(LoadText(269), kStyleInformation, "");
        return kFalse;
    }
    // Read before the push, so the unwinding in the handler removes this routine's own entry too.
    const std::int16_t depth = TraceDepth();
    TracePush(kModuleNetwork, "ConnectServer");
    try {
        if (record.Status != 0) {
            TracePop();
            return kTrue;
        }
        // Status is handed over by reference: NetMgtConnect sets it, and the next call's early
        // return relies on it.
        std::int16_t answer = NetMgtConnect(index, record.ServerName, ConsoleUserName, ConsolePassword, record.Status,
                                            record.ConnectionHandle);
        if (answer == 0) {
            ConnectedServerIndex = index;
            TracePop();
            return kTrue;
        }
        if (showMessages != 0)
            Ui().MessageBox(LoadText(1856, {{"|1", record.ServerName}}), kStyleExclamation, "");
        TracePop();
        return kFalse;
    } catch (const RaisedError& e) {
        Ui().MessageBox(e.Description(), kStyleExclamation, "");
        LogError(e.Code());
        // The routines the error passed through left their entries: unwind to ours.
        while (TraceDepth() > depth) TracePop();
        return kFalse;
    }
}

std::int16_t DisconnectServer(std::int16_t index, std::int16_t force) {
    TraceScope trace(kModuleNetwork, "DisconnectServer");
    ServerStructureElement& record = ServerRecord(index);
    if (NetMgtDisconnect(index, record.ServerName, record.ConnectionHandle, force) == 0) {
        // Cleared only on 0; after a refusal or failure the server still counts as connected.
        record.Status = 0;
        return kTrue;
    }
    return kFalse;
}

}  // namespace nimbrel
