/*
 * Wraps the workstation's network client for connecting, disconnecting and looking up names.
 * Remote names are built from protocol and platform, and the client's codes are kept in
 * LastNetworkResult or turned into message texts. Connecting opens a session and then the SYS
 * share; disconnecting retries under other conditions before it gives up. With a NetWare client
 * present, a failed disconnect goes on to the NetWare library instead of raising.
 */
#include "network/wnet.h"

#include <algorithm>
#include <cctype>

#include "common/error.h"
#include "common/helpers.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "network/network_state.h"
#include "netmgt/server_table.h"
#include "platform/network_client.h"
#include "platform/nwcalls.h"

namespace nimbrel {

namespace {

using namespace nimbrel::platform;

constexpr int kTextSource = 1808;
constexpr std::size_t kUserBuffer = 64;
constexpr std::size_t kConnectionBuffer = 64;
constexpr std::int32_t kLogoutFailed = 12;

bool UsesUncName(std::int16_t protocol) { return protocol == kProtocolSmb || IsWindowsNT != 0; }

std::string ConnectRemoteName(const std::string& server, std::int16_t protocol) {
    // Server ALPHA gives \\ALPHA\SYS for SMB or on Windows NT, and ALPHA\SYS for NCP elsewhere.
    return UsesUncName(protocol) ? "\\\\" + server + "\\SYS" : server + "\\SYS";
}

std::string ExtendedErrorMessage(int fallbackText) {
    std::uint32_t code = 0;
    std::string description, provider;
    // The extended code says only that the provider has details; they need this second call. If it
    // fails, the caller's fallback text is used.
    if (Network().GetLastError(code, description, provider) != kNetOk) return LoadText(fallbackText);
    return LoadText(1819, {{"|1", std::to_string(code)}, {"|2", provider}}) + "\n" + description;
}

[[noreturn]] void Raise(std::int32_t code, const std::string& message) {
    throw RaisedError(code, LoadText(kTextSource), message);
}

bool EndsWithSys(const std::string& name) {
    // Keeps the subtraction in the next line from wrapping around on short names.
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::toupper(c); });
    return tail == "\\SYS";
}

}  // namespace

std::string ConnectErrorMessage(std::uint32_t code, const std::string& server, const std::string& remote) {
    switch (code) {
    case kNetAccessDenied:
    case kNetNoMoreItems:  // 259
        return LoadText(1809, {{"|1", server}});
    case kNetAlreadyAssigned:
        return LoadText(1810, {{"|1", remote}});
    case kNetBadDevType:
        return LoadText(1812);
    case kNetBadDevice:
        return LoadText(1813);
    case kNetBadNetName:
    case kNetBadNetPath:
    case kNetConnectionUnavailable:
        return LoadText(1814, {{"|1", remote}});
    case kNetBadProfile:
        return LoadText(1815, {{"|1", server}});
    case kNetCannotOpenProfile:
        return LoadText(1816);
    case kNetDeviceAlreadyRemembered:
        return LoadText(1817, {{"|1", server}});
    case kNetExtendedError:
        return ExtendedErrorMessage(1820);
    case kNetInvalidPassword:
        return LoadText(1823, {{"|1", server}});
    case kNetNoNetOrBadPath:
        return LoadText(1824);
    case kNetSessionCredentialConflict:
        return LoadText(1825);
    case kNetTooManySessions:
        return LoadText(1826, {{"|1", server}});
    case kNetNoNetwork:
        return LoadText(1827);
    default:
        return LoadText(1828, {{"|1", std::to_string(code)}});
    }
}

std::int32_t wnConnectToServer(const std::string& serverName, std::int16_t protocol, const std::string& password,
                               const std::string& userName, std::int32_t& connectionHandle, std::string&) {
    // A raised error leaves this entry on the trace; ConnectServer unwinds it by depth.
    TracePush(kModuleWNet, "wnConnectToServer", {serverName});
    const std::string remote = ConnectRemoteName(serverName, protocol);

    std::uint32_t answer = kNetOk;
    // Microsoft servers want the IPC$ session before a share is connected.
    if (protocol == kProtocolSmb && IsWindowsNT != 0)
        answer = Network().AddConnection("\\\\" + serverName + "\\IPC$", userName, password);
    if (answer == kNetOk) {
        answer = Network().AddConnection(remote, userName, password);
        LastNetworkResult = static_cast<std::int32_t>(answer);
        if (answer == kNetOk) {
            if (NetWareClientPresent != 0 && protocol == kProtocolNcp) {
                std::uint32_t handle = 0;
                // Only NCP connections get a handle. For SMB the caller's value stays as it was,
                // and 0 there makes the disconnect skip the NetWare logout.
                LastNetWareResult = static_cast<std::int16_t>(NWCalls().NWGetConnectionHandle(serverName, handle));
                connectionHandle = static_cast<std::int32_t>(handle);
            }
            TracePop();
            return 0;
        }
    }

    // Reached when either the IPC$ session or the share was refused; the message and the log name
    // the SYS share in both cases.
    const std::string message = ConnectErrorMessage(answer, serverName, remote);
    // The password never goes to the log.
    LogError(std::nullopt, "(" + std::to_string(answer) + ") in wnConnectToServer.\r\nAddConnectionName = " + remote +
                               "\r\nUserName = " + userName);
    Raise(static_cast<std::int32_t>(answer), message);
}

std::int32_t wnDisconnectFromServer(const std::string& serverName, std::int16_t protocol, bool force,
                                    std::int32_t& connectionHandle, const std::string& connectionPath) {
    TracePush(kModuleWNet, "wnDisconnectFromServer");
    std::string remote = connectionPath;
    // NetMgtConnect clears the path and the connect routine does not fill it, so this name is the
    // usual one after such a connect. NCP outside Windows NT gives \\ALPHA, the others
    // \\ALPHA\SYS.
    if (remote.empty()) remote = "\\\\" + serverName + (UsesUncName(protocol) ? "\\SYS" : "");
    bool forced = force;
    bool sysTried = false;
    std::int32_t result = 0;

    // Only open files lead to another round, and at most four calls are made for the share: both
    // name forms unforced, then both forced if the user agrees.
    for (;;) {
        std::uint32_t answer = Network().CancelConnection(remote, true, forced);
        LastNetworkResult = static_cast<std::int32_t>(answer);
        result = static_cast<std::int32_t>(answer);

        // A share that is already gone counts as reached, so the IPC$ session is still closed.
        if (answer == kNetOk || answer == kNetNotConnected) {
            if (protocol == kProtocolSmb && IsWindowsNT != 0) {
                std::uint32_t ipc = Network().CancelConnection("\\\\" + serverName + "\\IPC$", true, false);
                LastNetworkResult = static_cast<std::int32_t>(ipc);
                // A closed session turns a "not connected" share into success. If closing it
                // fails, result keeps the share's own answer.
                if (ipc == kNetOk) result = 0;
            }
            break;
        }
        // No message and no raise with a NetWare client: the code stays in result and the logout
        // below may still replace it.
        if (NetWareClientPresent != 0) break;

        std::string message;
        switch (answer) {
        case kNetInvalidHandle:
            message = LoadText(1831, {{"|1", remote}});
            break;
        case kNetBadProfile:
            message = LoadText(1815, {{"|1", serverName}});
            break;
        case kNetCannotOpenProfile:
            message = LoadText(1816);
            break;
        case kNetDeviceInUse:
            message = LoadText(1836, {{"|1", remote}});
            break;
        case kNetExtendedError:
            message = ExtendedErrorMessage(1822);
            break;
        case kNetOpenFiles:
            if (!sysTried) {
                // The share may be held under the other form of its name.
                remote = EndsWithSys(remote) ? remote.substr(0, remote.size() - 4) : remote + "\\SYS";
                sysTried = true;
                continue;
            }
            if (!forced) {
                int reply = Ui().MessageBox(LoadText(1833, {{"|1", remote}}), kStyleQuestionYesNo, "Warning");
                if (reply == kAnswerYes) {
                    forced = true;
                    // Clearing sysTried lets the forced attempt use both name forms again. From
                    // \\ALPHA\SYS the order is \\ALPHA\SYS, \\ALPHA, then forced \\ALPHA,
                    // \\ALPHA\SYS.
                    sysTried = false;
                    continue;
                }
                message = LoadText(1834, {{"|1", remote}});
            } else {
                Ui().MessageBox(LoadText(1835, {{"|1", remote}}), kStyleExclamation, "");
                message = LoadText(1832, {{"|1", remote}});
            }
            break;
        default:
            message = LoadText(1828, {{"|1", std::to_string(answer)}});
            break;
        }
        Raise(LastNetworkResult, message);
    }

    // For NCP with a known handle, the NetWare library tries what the client could not do.
    // Detaching follows only a logout that answered 0: both at 0 make the result 0, and a failed
    // detach makes it 12.
    if (LastNetworkResult != 0 && NetWareClientPresent != 0 && protocol == kProtocolNcp && connectionHandle != 0) {
        const auto handle = static_cast<std::uint32_t>(connectionHandle);
        if (NWCalls().NWLogoutFromFileServer(handle) == 0) result = NWCalls().NWDetachFromFileServer(handle) == 0 ? 0 : kLogoutFailed;
    }
    TracePop();
    return result;
}

std::string wnGetUserLogin(const std::string& name) {
    TraceScope trace(kModuleWNet, "wnGetUserLogin");
    std::string user;
    std::uint32_t answer = Network().GetUser(name, kUserBuffer, user);
    LastNetworkResult = static_cast<std::int32_t>(answer);
    // The name is cut at its first zero character; without one, find gives npos and the whole text
    // is returned.
    return answer == kNetOk ? user.substr(0, user.find('\0')) : std::string();
}

std::int16_t wnGetNetworkConnection(const std::string& localName, std::string& remoteName) {
    TraceScope trace(kModuleWNet, "wnGetNetworkConnection");
    std::string remote;
    std::size_t needed = 0;
    std::uint32_t answer = Network().GetConnection(localName, kConnectionBuffer, remote, needed);
    // The first call reports the size it needs, for example 100 against the 64 offered, and the
    // second uses it. There is no third try.
    if (answer == kNetMoreData) answer = Network().GetConnection(localName, needed, remote, needed);
    LastNetworkResult = static_cast<std::int32_t>(answer);
    // remoteName is written only on success, so a caller's earlier value survives a failure.
    if (answer != kNetOk) return kFalse;
    remoteName = remote.substr(0, remote.find('\0'));
    return kTrue;
}

}  // namespace nimbrel
