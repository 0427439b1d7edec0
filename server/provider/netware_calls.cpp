// The NetWare calls of the provider: connection handles, numbers, the
// bindery scan, logout and detach.
#include <algorithm>

#include "server/provider/connection.h"
#include "server/provider/names.h"
#include "server/provider/network_provider.h"

namespace nimbrel::sim {

using namespace nimbrel::nwproto;

namespace {

// Bindery object numbers of the servers: fixed by scenario order, never 0 or -1.
constexpr std::uint32_t kFirstObjectNumber = 0x0B000001;

// Names may arrive with their terminating zero and bytes after it: "ALPHA\0xx" becomes "ALPHA".
// Without a zero, find gives npos and the whole string stays.
std::string BeforeZero(const std::string& s) { return s.substr(0, s.find('\0')); }

}  // namespace

// The caller must hold mutex_. Handle 0 marks a Microsoft connection and is refused first, or it
// would match the first of those. A handle that belongs to another process gives nullptr, as an
// unknown one does. The pointer holds until the record is erased from connections_.
NetworkProvider::Connection* NetworkProvider::ByHandle(const Peer& peer, std::uint32_t handle) {
    if (handle == 0) return nullptr;
    for (auto& c : connections_)
        if (c->handle == handle && (c->OwnedBy(peer) || c->WorkstationFor(peer))) return c.get();
    return nullptr;
}

std::uint32_t NetworkProvider::NWCallsInit(const Peer&) { return kNWSuccess; }

std::uint32_t NetworkProvider::NWGetDefaultConnectionID(const Peer& peer, std::uint32_t& handle) {
    std::lock_guard lock(mutex_);
    ReapLocked();
    // The login the workstation started with; else this process's first NetWare connection.
    const Connection* chosen = nullptr;
    for (const auto& c : connections_) {
        // A logged-out connection cannot be the default, though NWGetConnectionHandle still finds
        // it by name.
        if (c->handle == 0 || c->loggedOut) continue;
        if (c->WorkstationFor(peer)) {
            chosen = c.get();
            break;
        }
        if (!chosen && c->OwnedBy(peer)) chosen = c.get();
    }
    if (!chosen) return kNWNoConnectionToServer;
    handle = chosen->handle;
    return kNWSuccess;
}

std::uint32_t NetworkProvider::NWGetConnectionHandle(const Peer& peer, const std::string& serverIn, std::uint32_t& handle) {
    std::lock_guard lock(mutex_);
    ReapLocked();
    const std::string server = BeforeZero(serverIn);
    const Connection* chosen = nullptr;
    for (const auto& c : connections_) {
        if (c->handle == 0 || !NamesEqual(NetWareNameOf(*c->engine), server)) continue;
        // The order is the reverse of the default connection: the process's own attachment ends
        // the search, and the workstation's login is just the fallback. Logged-out ones count,
        // because the handle lives until the detach.
        if (c->OwnedBy(peer)) {
            chosen = c.get();
            break;
        }
        if (c->WorkstationFor(peer)) chosen = c.get();
    }
    if (!chosen) return kNWNoConnectionToServer;
    handle = chosen->handle;
    return kNWSuccess;
}

std::uint32_t NetworkProvider::NWGetConnectionNumber(const Peer& peer, std::uint32_t handle, std::uint16_t& number) {
    std::lock_guard lock(mutex_);
    Connection* c = ByHandle(peer, handle);
    if (!c) return kNWInvalidConnection;
    // The server may have restarted since the last call; this opens a new session first, so that
    // the number returned is the current one.
    EnsureSession(*c);
    number = static_cast<std::uint16_t>(c->number);
    return kNWSuccess;
}

std::uint32_t NetworkProvider::NWWorkstationConnectionNumber(const Peer& peer, const std::string& serverIn,
                                                             std::uint16_t& number) {
    std::lock_guard lock(mutex_);
    ReapLocked();  // connections of ended processes are logged out here
    const std::string server = BeforeZero(serverIn);
    Connection* chosen = nullptr;
    int chosenRank = 3;
    for (auto& c : connections_) {
        if (c->handle == 0 || c->loggedOut || !NamesEqual(NetWareNameOf(*c->engine), server)) continue;
        if (c->Workstation() ? !c->WorkstationFor(peer) : c->owner.uid != peer.uid) continue;  // never another user's
        int rank = c->OwnedBy(peer) ? 0 : c->Workstation() ? 2 : 1;
        // Among other processes the newest wins: most likely the program asking through a helper.
        if (rank < chosenRank || (rank == 1 && chosenRank == 1)) chosen = c.get(), chosenRank = rank;
    }
    if (!chosen) return kNWNoConnectionToServer;
    EnsureSession(*chosen);
    number = static_cast<std::uint16_t>(chosen->number);
    return kNWSuccess;
}

// Returns one server per call; the caller passes the object number it got back in to go on, until
// kNWNoSuchObject ends the scan.
ScanResult NetworkProvider::NWScanObject(const Peer& peer, std::uint32_t handle, const std::string& searchName,
                                         std::uint16_t type, std::uint32_t objectNumber) {
    std::lock_guard lock(mutex_);
    ScanResult r;
    Connection* c = ByHandle(peer, handle);
    if (!c || c->loggedOut) {
        r.answer = kNWInvalidConnection;
        return r;
    }
    const std::string pattern = BeforeZero(searchName);
    const auto servers = servers_;
    // -1 starts the scan; otherwise go on after the object last returned.
    std::uint32_t next = objectNumber == 0xFFFFFFFFu ? 0 : objectNumber + 1;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        std::uint32_t id = kFirstObjectNumber + static_cast<std::uint32_t>(i);
        const ServerEngine& e = *servers[i];
        // Numbers follow the place in servers_: the first server is 0x0B000001. Passing that back
        // makes next 0x0B000002, so the first is skipped and the second is tried. Skipped servers
        // still use up their number, which keeps the others stable when one vanishes.
        if (id < next || !e.ServesNetWare() || e.GetFaults().vanished) continue;
        // 0xFFFF asks for objects of whatever type; a different type than the server's finds
        // nothing.
        if (type != kObjectTypeNimbrelServer && type != 0xFFFF) continue;
        if (!WildcardMatch(pattern, NetWareNameOf(e))) continue;
        r.answer = kNWSuccess;
        r.objectNumber = id;
        r.name = NetWareNameOf(e);
        r.type = kObjectTypeNimbrelServer;
        return r;
    }
    r.answer = kNWNoSuchObject;
    r.objectNumber = objectNumber;
    return r;
}

std::uint32_t NetworkProvider::NWLogoutFromFileServer(const Peer& peer, std::uint32_t handle) {
    std::lock_guard lock(mutex_);
    Connection* c = ByHandle(peer, handle);
    if (!c) return kNWInvalidConnection;
    // Still attached: the handle and its number stay until the detach.
    Close(*c);
    // The record survives ReapLocked while its process lives, because its handle is not 0.
    // AddConnection can then log in again on the same handle.
    c->shares.clear();
    return kNWSuccess;
}

std::uint32_t NetworkProvider::NWDetachFromFileServer(const Peer& peer, std::uint32_t handle) {
    std::lock_guard lock(mutex_);
    Connection* c = ByHandle(peer, handle);
    if (!c) return kNWInvalidConnection;
    // The engine session must be closed before the record goes, since its number is kept nowhere
    // else. After the erase, c no longer points to a live object.
    Close(*c);
    std::erase_if(connections_, [c](const auto& p) { return p.get() == c; });
    return kNWSuccess;
}

}  // namespace nimbrel::sim
