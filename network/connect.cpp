/*
 * Detects the workstation's network at start-up, then connects and disconnects the servers held in
 * the server table. Start-up records whether a NetWare client answers and which connection it
 * already had, and the disconnect rules depend on that. Connecting goes from the network client to
 * the server's protocol and then, if need be, to its version; disconnecting takes the protocol
 * down before the connection. The table record carries handle, path and credentials from one call
 * to the next.
 */
#include "network/connect.h"

#include "common/error.h"
#include "common/helpers.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "netmgt/channel.h"
#include "netmgt/server_requests.h"
#include "netmgt/server_table.h"
#include "network/network_state.h"
#include "network/nwdeclare.h"
#include "network/wnet.h"
#include "platform/network_client.h"
#include "platform/nwcalls.h"

namespace nimbrel {

namespace {

const void* startOwner = nullptr;

ServerStructureElement& Record(std::int16_t index) { return ServerRecord(index); }

}  // namespace

std::int16_t NetMgtStart(std::int16_t& flags, const void* owner) {
    TraceScope trace(kModuleNetWFunc, "NetMgtStart");
    IsWindowsNT = GetPlatformId() == 2 ? kTrue : kFalse;
    // Made now, so that a missing network configuration is in the log from the start.
    platform::Network();
    std::int16_t result = 0;
    // A value other than 0 skips the client and network detection, yet the server count and the
    // permission to disconnect below are still reset.
    if (flags != 0) {
        result = kResultBadFlags;
    } else {
        startOwner = owner;
        try {
            // flags becomes 768 only on an answer of 0. Any other answer, or a raised error,
            // leaves it 0, and the test after the try block then takes the path without NetWare.
            std::uint16_t answer = platform::NWCalls().NWCallsInit();
            LastNetWareResult = static_cast<std::int16_t>(answer);
            if (answer == 0) flags = kNetWareFlags;
        } catch (const RaisedError&) {
            // No library: the workstation has no NetWare client.
        }
        if (flags == kNetWareFlags) {
            NetWareClientPresent = kTrue;
            NWCall_GetConnID();
            // Copied right after the call that fills DefaultConnectionID and kept apart from it,
            // because the NCP search asks for the default connection again later.
            StartConnectionID = DefaultConnectionID;
        } else {
            NetWareClientPresent = kFalse;
            StartConnectionID = -1;
        }
        PrimaryNetwork = static_cast<std::int16_t>(GetPrimaryNetwork(IsWindowsNT != 0));
    }
    ConnectedServerCount = 0;
    AllowToDisconnect = kTrue;
    return result;
}

std::int16_t NetMgtConnect(std::int16_t index, const std::string& serverName, const std::string& userName,
                           const std::string& password, std::int16_t& status, std::int32_t& connectionHandle) {
    ServerStructureElement& record = Record(index);
    // Tested before anything is sent. kVersionUnknown must not lie below 4000, or a server not yet
    // asked for its version would be turned away here.
    if (record.Version < kFirstSupportedVersion) {
        Ui().MessageBox(LoadText(269), kStyleInformation, "");
        return kResultOldServer;
    }
    TraceScope trace(kModuleNetWFunc, "NetMgtConnect");
    record.ConnectionPath.clear();
    const std::string sent = password.empty() ? std::string(1, '\0') : password;

    wnConnectToServer(serverName, record.Protocol, sent, userName, connectionHandle, record.ConnectionPath);

    std::int16_t result = 0;
    status = kTrue;
    // Reached only when the client did not raise, so a refused connection leaves the status and
    // the stored credentials as they were.
    record.UserName = userName;
    record.Password = sent;
    Ui().DoEvents();
    if (NetMgt_ServerProtocolEnable(index) != 0) {
        status = kFalse;
        result = kResultNotOpen;
    }
    // A reply of 3900 gives 60 and replaces an earlier 66; a reply of 4000 passes.
    if (record.Version == kVersionUnknown) {
        // Only a reply that came back carries a version to judge.
        if (NetMgtGetServerInfo(index, record.ProtocolHandle) == kTrue &&
            LastServerInformation.Version < kFirstSupportedVersion) {
            // Dropped only where any disconnect may be: never the start-up connection.
            if (IsStartConnection(record))
                LogLine("Server " + record.ServerName + " holds the start-up connection: it stays connected.");
            else
                NetMgtDisconnect(index, record.ServerName, record.ConnectionHandle, kTrue);
            result = kResultOldServer;
        }
    }
    return result;
}

bool IsStartConnection(const ServerStructureElement& record) {
    return StartConnectionID > 0 && record.ConnectionHandle == StartConnectionID;
}

std::int16_t NetMgtDisconnect(std::int16_t index, const std::string& serverName, std::int32_t& connectionHandle,
                              std::int16_t force) {
    ServerStructureElement& record = Record(index);
    if (AllowToDisconnect == 0 || record.Protected != 0) {
        LogLine("Server " + serverName + " is protected.");
        return kResultProtected;
    }
    TraceScope trace(kModuleNetWFunc, "NetMgtDisconnect");
    // The protocol goes down first and comes back on both failure paths: in the handler for a
    // raised error, and below for a code returned without one.
    NetMgt_ServerProtocolDisable(index);
    std::int32_t answer = 0;
    try {
        answer = wnDisconnectFromServer(record.ServerName, record.Protocol, force != 0, connectionHandle,
                                        record.ConnectionPath);
    } catch (const RaisedError&) {
        // The connection is still there: keep the server usable before the error goes up.
        NetMgt_ServerProtocolEnable(index);
        throw;
    }
    if (answer != 0 && NetMgt_ServerProtocolEnable(index) != 0)
        Ui().MessageBox(LoadText(1841, {{"|1", record.ServerName}}), kStyleExclamation, "Logout Failed.");
    return static_cast<std::int16_t>(answer);
}

}  // namespace nimbrel
