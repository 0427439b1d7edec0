// A connect that did not end in a login (no protocol file, or a server found
// too old only once connected) must leave nothing half open and no row that
// claims more than is true. Plain C++: the window and the saved-list restore
// both use it.
#pragma once

#include <cstdint>

#include "netmgt/server_table.h"

namespace nimbrel::admin {

// Drops the server's network connection through the checks every disconnect
// passes (the start-up connection, IsStartConnection; the "disallow
// disconnect" setting and Protected in NetMgtDisconnect). True when it is gone; a failure is logged.
bool DropNetworkConnection(std::int16_t index);

// Closes a protocol file left open and sets the row's state: 2 (still
// connected, the user name kept) when the network connection stays, else 0
// with the user name emptied. Never -1.
void EndHalfLogin(std::int16_t index, bool stillConnected);

}  // namespace nimbrel::admin
