// Module WNet: the workstation's network client wrapped for the programs.
// Failures of connecting and disconnecting are raised as RaisedError with
// the client's code, source text 1808 and a message of texts 1809 to 1836.
#pragma once

#include <cstdint>
#include <string>

namespace nimbrel {

// 0, or raises. `connectionPath` is not changed; `connectionHandle` gets the
// NetWare connection handle for NCP when the NetWare library is present.
std::int32_t wnConnectToServer(const std::string& serverName, std::int16_t protocol, const std::string& password,
                               const std::string& userName, std::int32_t& connectionHandle,
                               std::string& connectionPath);

// 0 disconnected; 12 the NetWare logout or detach failed; otherwise the
// client's code (only with the NetWare library; without it errors are raised).
std::int32_t wnDisconnectFromServer(const std::string& serverName, std::int16_t protocol, bool force,
                                    std::int32_t& connectionHandle, const std::string& connectionPath);

// The user name of the named connection, or of the default network for an
// empty name; empty on failure (also for names of more than 63 characters).
std::string wnGetUserLogin(const std::string& name);

// The remote name behind a local name such as "F:"; true (-1) on success.
std::int16_t wnGetNetworkConnection(const std::string& localName, std::string& remoteName);

// The message of a failed connect (tables of the connect routine); public
// for the callers that show the same texts.
std::string ConnectErrorMessage(std::uint32_t code, const std::string& serverName, const std::string& remoteName);

}  // namespace nimbrel
