// One connection of the simulated workstation to a server (private to the provider).
#pragma once

#include <set>
#include <string>

#include "server/provider/network_provider.h"

namespace nimbrel::sim {

struct NetworkProvider::Connection {
    Peer owner;  // pid 0: the workstation's own NetWare login, owned by no process
    ServerEngine* engine = nullptr;
    int type = kSessionMicrosoft;
    std::string user;
    std::uint32_t number = 0;    // engine connection number
    std::int64_t reboots = 0;    // the engine's reboot count when the session was opened
    bool loggedOut = false;      // NetWare: attached, but no session on the server
    std::set<std::string> shares;  // upper case: "SYS", "IPC$"
    std::uint32_t handle = 0;    // NetWare connection handle; 0 over Microsoft networking

    bool OwnedBy(const Peer& p) const { return owner.pid == p.pid && owner.startTime == p.startTime; }
    bool Workstation() const { return owner.pid == 0; }
    // The start-up login serves only the Unix users it was made for.
    std::set<uid_t> workstationUids;
    bool WorkstationFor(const Peer& p) const { return Workstation() && workstationUids.count(p.uid) > 0; }
};

}  // namespace nimbrel::sim
