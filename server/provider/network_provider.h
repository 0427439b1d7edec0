// The simulated network as the workstation's network client and NetWare
// client see it: connections to shares with credentials checked against the
// servers' object databases, user names, enumeration of the network, and the
// NetWare calls. Each connection belongs to the process that made it; the
// FUSE front asks ConnectionFor() which engine connection a protocol-file
// access belongs to.
//
// Thread safety: every public member locks the provider's mutex (the socket
// thread and the FUSE threads call in).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/nwcalls_proto.h"
#include "server/engine/engine.h"
#include "server/provider/share_usage.h"

namespace nimbrel::sim {

// A machine of the network neighbourhood besides the Nimbrel servers, or a
// Nimbrel server listed in one more domain (name of a Nimbrel server, comment
// left empty: it keeps its own comment).
struct Neighbour {
    std::string domain;
    std::string name;
    std::string comment;
};

// A NetWare login the workstation already has when the daemon starts.
struct NetWareLogin {
    std::string server;  // NetWare name
    std::string user;
    std::string password;  // checked against the server like any login
};

struct ProviderOptions {
    // Address the servers see for this workstation (what the address echo reports).
    std::string workstationAddress = "127.0.0.1";
    // Default network user; empty: the Unix account of the asking process.
    std::string defaultUser;
    // Domain of the workstation: what a context enumeration lists.
    std::string workstationDomain = "WORKGROUP";
    // Where the FUSE front mounts the shares (for local-name queries).
    std::string sharesRoot;
    // Drive names ("F:") standing for a share ("\\ALPHA\SYS").
    std::map<std::string, std::string> drives;
    std::vector<Neighbour> neighbours;
    std::optional<NetWareLogin> netWareLogin;
    // Unix users whose processes share that login; empty: the daemon's own.
    std::set<uid_t> workstationUids;
    // Sessions another front has already authenticated (the daemon's smbd): a
    // process running `sessionProgram` that acts under one of these uids is
    // logged in over Microsoft networking as the uid's user, SYS connected.
    std::map<uid_t, std::string> sessionUsers;
    std::string sessionProgram;
    // The workstation's ANSI code page. The programs write object names and
    // passwords in it, so the object database holds them so; the socket
    // carries UTF-8, turned into this code page before it meets the database.
    std::string codePage = "CP1252";
};

// The process behind a request: pid from SO_PEERCRED, its Unix user, and
// its start time so that a reused pid is never taken for the old process.
struct Peer {
    pid_t pid = 0;
    uid_t uid = 0;
    std::uint64_t startTime = 0;
};
// The peer of a pid now; startTime 0 when the process does not exist.
Peer PeerOf(pid_t pid, uid_t uid);
// The file-system uid a thread acts with (what FUSE checks), or -1 when it
// cannot be read. The thread is blocked in its file call while we ask.
uid_t FileSystemUidOf(pid_t tid);

// Neighbours for a demo network: two foreign machines (one whose comment only
// looks like a Nimbrel comment) and the first Microsoft-side Nimbrel server
// listed once more in a second domain.
std::vector<Neighbour> DefaultNeighbours(const std::vector<ServerEngine*>& servers, const std::string& secondDomain);

struct ScanResult {
    std::uint32_t answer = 0;
    std::uint32_t objectNumber = 0;
    std::string name;
    std::uint16_t type = 0;
};

// What went wrong in a process's last failed network-client operation.
struct ExtendedError {
    std::uint32_t code = 0;  // 0: nothing failed yet
    std::string description;
    std::string provider;
};

class NetworkProvider {
public:
    // servers: usually Simulator::Servers() (not owned; they must outlive the provider).
    NetworkProvider(std::vector<ServerEngine*> servers, ProviderOptions options);
    ~NetworkProvider();
    NetworkProvider(const NetworkProvider&) = delete;
    NetworkProvider& operator=(const NetworkProvider&) = delete;

    // Not owned; nullptr: nothing counts as open or in use.
    void SetShareUsage(ShareUsage* usage);

    // ---- Network client ----
    std::uint32_t AddConnection(const Peer& peer, const std::string& remote, const std::string& user,
                                const std::string& password);
    std::uint32_t CancelConnection(const Peer& peer, const std::string& remote, bool force);
    std::uint32_t GetUser(const Peer& peer, const std::string& name, std::string& user);
    std::uint32_t GetConnection(const Peer& peer, const std::string& local, std::string& remote);
    // parent: the record enumerated below (display type and remote name);
    // nullopt for the top of the network.
    std::uint32_t Enumerate(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                            const std::optional<nwproto::Resource>& parent, std::vector<nwproto::Resource>& entries);
    // The extended error of the process's last failed operation (code 0 when none).
    ExtendedError GetLastError(const Peer& peer);

    // ---- NetWare calls ----
    std::uint32_t NWCallsInit(const Peer& peer);
    std::uint32_t NWGetDefaultConnectionID(const Peer& peer, std::uint32_t& handle);
    std::uint32_t NWGetConnectionHandle(const Peer& peer, const std::string& server, std::uint32_t& handle);
    std::uint32_t NWGetConnectionNumber(const Peer& peer, std::uint32_t handle, std::uint16_t& number);
    ScanResult NWScanObject(const Peer& peer, std::uint32_t handle, const std::string& searchName,
                            std::uint16_t type, std::uint32_t objectNumber);
    std::uint32_t NWLogoutFromFileServer(const Peer& peer, std::uint32_t handle);
    std::uint32_t NWDetachFromFileServer(const Peer& peer, std::uint32_t handle);
    // NetWare connections belong to the workstation, not to one program: the
    // number of the caller's own connection to the server, else of the newest
    // one of another live process of the same Unix user, else of the start-up
    // login. Another user's connections are never seen.
    std::uint32_t NWWorkstationConnectionNumber(const Peer& peer, const std::string& server, std::uint16_t& number);

    // ---- For the FUSE front ----
    // The engine connection of the calling thread's process to the server
    // reached as serverName (any of its names), else the workstation's own
    // NetWare login to it; nullopt when there is none.
    std::optional<std::uint32_t> ConnectionFor(pid_t caller, const std::string& serverName);

    // Drops the connections of processes that have ended.
    void ReapEndedProcesses();

    // One line per connection, for the control interface:
    // "pid=P server=NAME type=Microsoft|NetWare user=U number=N handle=H shares=SYS,IPC$"
    // (pid 0: the workstation's start-up login; number 0 after a logout).
    std::vector<std::string> Describe();

private:
    struct Connection;
    Connection* Own(const Peer& peer, ServerEngine* engine, int type);
    Connection* ByHandle(const Peer& peer, std::uint32_t handle);
    // The connection of a process of the authenticating front (sessionUsers), made at its first access.
    Connection* SessionOfFront(const Peer& peer, ServerEngine* engine);
    void EnsureSession(Connection& c);
    void Close(Connection& c);
    void ReapLocked();
    // Keeps the extended error of the peer's failed operation; returns answer.
    std::uint32_t Fail(const Peer& peer, std::uint32_t answer, std::string description, std::string provider);

    struct LastError {
        std::uint64_t startTime = 0;
        ExtendedError error;
    };

    std::vector<ServerEngine*> servers_;
    ProviderOptions options_;
    ShareUsage* usage_ = nullptr;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::map<pid_t, LastError> lastErrors_;
    std::uint32_t nextHandle_ = 1;
};

}  // namespace nimbrel::sim
