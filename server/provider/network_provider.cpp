/*
 * Keeps the connections that processes of the simulated workstation hold to servers, and answers
 * the connect, cancel and query calls against them. AddConnection checks a request and opens an
 * engine session; ConnectionFor later turns a file access into that session's number. The calls
 * from outside take mutex_ around the shared state, while helpers such as Own, EnsureSession,
 * Close and ReapLocked expect it to be held. Ended processes are noticed by comparing start times
 * from /proc, and server restarts by comparing reboot counts.
 */
#include "server/provider/network_provider.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/codepage.h"
#include "common/error.h"
#include "server/provider/connection.h"
#include "server/provider/names.h"

namespace nimbrel::sim {

namespace fs = std::filesystem;
using namespace nimbrel::nwproto;

namespace {

// Field 22 of /proc/<pid>/stat: when the process started, in clock ticks.
std::uint64_t StartTimeOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = stat.rfind(')');  // the command name may hold blanks and parentheses
    if (close == std::string::npos) return 0;
    // Skips the parenthesis and the blank after it, so the first word read is field 3. For "42 (a
    // b) S 1 ..." that is "S", and the loop counts on from there to 22.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) return std::stoull(field);
    // A process that is gone has no stat file, so it ends up with start time 0 and no longer
    // equals the time stored with its connections.
    return 0;
}

// FUSE reports the calling thread; connections belong to its process.
pid_t ProcessOfThread(pid_t tid) {
    std::ifstream in("/proc/" + std::to_string(tid) + "/status");
    std::string line;
    // For a process's main thread Tgid equals the thread number. If the file cannot be read, the
    // thread number itself is used.
    while (std::getline(in, line))
        if (line.rfind("Tgid:", 0) == 0) return static_cast<pid_t>(std::stol(line.substr(5)));
    return tid;
}

std::string AccountName(uid_t uid) {
    struct passwd pw, *found = nullptr;
    char buffer[4096];
    // getpwuid_r also returns 0 when the user does not exist and then leaves found null, so both
    // are tested. Such a user gets the number as its name.
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found) return pw.pw_name;
    return std::to_string(uid);
}

// The remote name a local folder or drive stands for, or empty.
std::string RemoteOfLocal(const ProviderOptions& options, const std::vector<ServerEngine*>& servers, const std::string& local) {
    // Drives are looked up first and need no shares root.
    for (const auto& [drive, remote] : options.drives)
        if (NamesEqual(drive, local)) return remote;
    if (options.sharesRoot.empty() || local.empty() || local[0] != '/') return {};
    fs::path root = fs::path(options.sharesRoot).lexically_normal();
    // Works on the text of the path alone, without touching the file system. With root /net,
    // "/net/ALPHA/SYS/x" gives "ALPHA/SYS/x" and in the end "\\ALPHA\SYS". "/net" itself gives "."
    // with nothing after it, and a path outside the root starts with "..", so both yield an empty
    // result.
    fs::path rel = fs::path(local).lexically_normal().lexically_relative(root);
    auto it = rel.begin();
    if (rel.empty() || it == rel.end() || *it == "..") return {};
    std::string server = (it++)->string();
    if (it == rel.end() || it->empty() || !NamesEqual(it->string(), "SYS")) return {};
    if (!FindServer(servers, server)) return {};
    return "\\\\" + server + "\\" + it->string();
}

const char* NetworkName(int type) { return type == kSessionNetWare ? kNetWareProviderName : kMicrosoftProviderName; }

}  // namespace

// The start time tells a process from a later one with the same pid. Pid 0 gets start time 0, as
// in the workstation's own login.
Peer PeerOf(pid_t pid, uid_t uid) { return Peer{pid, uid, pid > 0 ? StartTimeOf(pid) : 0}; }

uid_t FileSystemUidOf(pid_t tid) {
    std::ifstream in("/proc/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Uid:", 0) != 0) continue;
        std::istringstream ids(line.substr(4));
        unsigned long real = 0, effective = 0, saved = 0, fileSystem = 0;
        // The line holds four ids and the last is the file system uid, the one Linux checks file
        // access against.
        if (ids >> real >> effective >> saved >> fileSystem) return static_cast<uid_t>(fileSystem);
    }
    // (uid_t)-1 is not a valid user, so a thread that cannot be read is not taken for a real
    // account.
    return static_cast<uid_t>(-1);
}

NetworkProvider::NetworkProvider(std::vector<ServerEngine*> servers, ProviderOptions options)
    : servers_(std::move(servers)), options_(std::move(options)) {
    if (options_.netWareLogin) {
        auto target = FindTarget(servers_, options_.netWareLogin->server);
        // FindTarget tries Microsoft names first, so a server that uses the same name on both
        // networks is refused here too.
        if (!target || target->type != kSessionNetWare)
            throw RaisedError(ENOENT, "nimbrel-server provider",
                              "no NetWare server '" + options_.netWareLogin->server + "' for the start-up login");
        auto c = std::make_unique<Connection>();
        c->engine = target->engine;
        c->type = kSessionNetWare;
        c->user = ToCodePage(options_.netWareLogin->user, options_.codePage);
        // Name and password are converted to code-page bytes first, the form the engine compares.
        // The check comes before OpenSession, so a wrong password takes no connection slot.
        if (!c->engine->CheckPassword(c->user, ToCodePage(options_.netWareLogin->password, options_.codePage)))
            throw RaisedError(EACCES, "nimbrel-server provider",
                              "start-up login to '" + options_.netWareLogin->server + "' as '" +
                                  options_.netWareLogin->user + "': wrong password or no such user");
        c->owner.uid = ::getuid();  // the workstation's user; no process owns it
        c->workstationUids = options_.workstationUids;
        // An empty list means the login serves just the user running this program.
        if (c->workstationUids.empty()) c->workstationUids.insert(::getuid());
        c->handle = nextHandle_++;
        c->reboots = c->engine->RebootCount();
        c->number = c->engine->OpenSession(c->user, options_.workstationAddress, kSessionNetWare);
        connections_.push_back(std::move(c));
    }
}

// Defined here because destroying the connections needs the full Connection type, which the public
// header does not have.
NetworkProvider::~NetworkProvider() = default;

void NetworkProvider::SetShareUsage(ShareUsage* usage) {
    std::lock_guard lock(mutex_);
    // May be null; CancelConnection then skips its checks for open files and use.
    usage_ = usage;
}

// Finds logged-out connections as well, which is how AddConnection can log in again on a NetWare
// attachment. The caller must hold mutex_.
NetworkProvider::Connection* NetworkProvider::Own(const Peer& peer, ServerEngine* engine, int type) {
    for (auto& c : connections_)
        if (c->OwnedBy(peer) && c->engine == engine && c->type == type) return c.get();
    return nullptr;
}

void NetworkProvider::EnsureSession(Connection& c) {
    // A reboot drops every session; the client reconnects on its next access,
    // as the real network clients do.
    if (c.loggedOut || c.engine->Rebooting() || c.engine->RebootCount() == c.reboots) return;
    c.reboots = c.engine->RebootCount();
    c.number = c.engine->OpenSession(c.user, options_.workstationAddress, c.type);
}

void NetworkProvider::Close(Connection& c) {
    // After a reboot the stored number no longer names this session, so it must not be closed. A
    // second call does nothing, because loggedOut is already set.
    if (!c.loggedOut && c.number != 0 && c.engine->RebootCount() == c.reboots) c.engine->CloseSession(c.number);
    c.loggedOut = true;
}

// Closes first and erases afterwards, since the erase conditions look at loggedOut. Microsoft
// connections go as soon as they are closed; NetWare ones stay while their process lives, because
// it may still use the handle. The workstation's login is not reaped. Pointers into connections_
// must not be kept across this call.
void NetworkProvider::ReapLocked() {
    for (auto& c : connections_)
        if (!c->Workstation() && PeerOf(c->owner.pid, c->owner.uid).startTime != c->owner.startTime) Close(*c);
    std::erase_if(connections_, [](const auto& c) { return !c->Workstation() && c->loggedOut && c->handle == 0; });
    // NetWare connections of ended processes go as well: nobody can detach them any more.
    std::erase_if(connections_, [](const auto& c) {
        return !c->Workstation() && c->loggedOut && PeerOf(c->owner.pid, c->owner.uid).startTime != c->owner.startTime;
    });
    // Only the start time matters here, so the uid passed is a dummy.
    std::erase_if(lastErrors_, [](const auto& e) { return PeerOf(e.first, 0).startTime != e.second.startTime; });
}

std::uint32_t NetworkProvider::Fail(const Peer& peer, std::uint32_t answer, std::string description, std::string provider) {
    // Holds one error per pid, the latest replacing the one before. The answer is handed back so
    // that callers can record and return in one statement.
    lastErrors_[peer.pid] = LastError{peer.startTime, ExtendedError{answer, std::move(description), std::move(provider)}};
    return answer;
}

ExtendedError NetworkProvider::GetLastError(const Peer& peer) {
    std::lock_guard lock(mutex_);
    auto it = lastErrors_.find(peer.pid);
    // A reused pid does not inherit the ended process's error.
    if (it == lastErrors_.end() || it->second.startTime != peer.startTime) return {};
    return it->second.error;
}

void NetworkProvider::ReapEndedProcesses() {
    std::lock_guard lock(mutex_);
    ReapLocked();
}

// Tests the name, the server's state, the share and the credentials in that order, and changes no
// connection until they have passed. Then it reuses the process's connection to that server and
// network or opens one, and adds the share to it.
std::uint32_t NetworkProvider::AddConnection(const Peer& peer, const std::string& remote, const std::string& userIn,
                                             const std::string& passwordIn) {
    std::lock_guard lock(mutex_);
    ReapLocked();
    auto name = ParseRemoteName(remote);
    if (!name || name->share.empty())
        return Fail(peer, kBadNetName, "'" + remote + "' is not a share name of the form \\\\SERVER\\SHARE.",
                    kSimulatorProviderName);
    auto target = FindTarget(servers_, name->server);
    if (!target) return Fail(peer, kBadNetPath, "No server '" + name->server + "' is on the network.", kSimulatorProviderName);
    ServerEngine& engine = *target->engine;
    const std::string network = NetworkName(target->type);
    auto fail = [&](std::uint32_t answer, const std::string& why) {
        return Fail(peer, answer, "Server '" + name->server + "': " + why, network);
    };
    if (engine.GetFaults().vanished) return fail(kNoNetwork, "it has left the network.");
    if (engine.Rebooting()) return fail(kBadNetPath, "it is restarting; try again when it is up.");
    const std::string share = NameUpper(name->share);
    if (share != "SYS" && share != "IPC$") return fail(kBadNetName, "no share '" + name->share + "' (only SYS and IPC$).");

    // The client sends one zero character for an empty password.
    // The name and password the administrator stored are code-page bytes.
    const std::string password =
        passwordIn == std::string(1, '\0') ? std::string() : ToCodePage(passwordIn, options_.codePage);
    const std::string userText =
        userIn.empty() ? (options_.defaultUser.empty() ? AccountName(peer.uid) : options_.defaultUser) : userIn;
    // Stored in this form in the connection, so the comparison below is between code-page bytes;
    // messages turn it back with FromCodePage.
    const std::string user = ToCodePage(userText, options_.codePage);

    // One set of credentials per server and network for the whole workstation.
    for (auto& c : connections_)
        if (c->engine == &engine && c->type == target->type && !c->loggedOut && !NamesEqual(c->user, user))
            return fail(kSessionCredentialConflict,
                        "this workstation is already connected as " + FromCodePage(c->user, options_.codePage) + ".");
    if (!engine.UserExists(user)) return fail(kAccessDenied, "no user " + userText + ".");
    if (!engine.CheckPassword(user, password)) return fail(kInvalidPassword, "wrong password for " + userText + ".");

    Connection* c = Own(peer, &engine, target->type);
    if (c && c->loggedOut) {
        // Attached after a NetWare logout: this logs in again.
        c->loggedOut = false;
        // The old session was closed at logout, so user, reboot count and number are all renewed
        // while the handle stays the same.
        c->user = user;
        c->reboots = engine.RebootCount();
        c->number = engine.OpenSession(user, options_.workstationAddress, target->type);
        if (c->number == 0) {
            // Number 0 means no slot was free. The connection goes back to attached but logged
            // out, and its handle remains usable.
            c->loggedOut = true;
            return fail(kTooManySessions, "no free connection slot.");
        }
    }
    if (!c) {
        std::uint32_t number = engine.OpenSession(user, options_.workstationAddress, target->type);
        // The session is opened before the record is made, so a full server leaves nothing behind
        // in connections_.
        if (number == 0) return fail(kTooManySessions, "no free connection slot.");
        auto fresh = std::make_unique<Connection>();
        fresh->owner = peer;
        fresh->engine = &engine;
        fresh->type = target->type;
        fresh->user = user;
        fresh->number = number;
        fresh->reboots = engine.RebootCount();
        // Microsoft connections keep handle 0, which the NetWare calls pass over.
        if (target->type == kSessionNetWare) fresh->handle = nextHandle_++;
        // Taken before the move; the object itself stays where it is when its unique_ptr goes into
        // the list.
        c = fresh.get();
        connections_.push_back(std::move(fresh));
    }
    // Matters for a connection that already existed: the server may have restarted since its
    // session was opened.
    EnsureSession(*c);
    // A set does not count, so connecting twice to SYS is undone by a single cancel.
    c->shares.insert(share);
    return kNoError;
}

// Drops one share, or all of the process's shares on the server when the name stops at the server.
// Without force, files open on SYS or a working folder there prevent it. The checks come before
// the change, so a refusal leaves the connection as it was.
std::uint32_t NetworkProvider::CancelConnection(const Peer& peer, const std::string& remote, bool force) {
    std::lock_guard lock(mutex_);
    ReapLocked();
    auto name = ParseRemoteName(remote);
    if (!name) return kNotConnected;
    auto target = FindTarget(servers_, name->server);
    if (!target) return kNotConnected;
    Connection* c = Own(peer, target->engine, target->type);
    const std::string share = NameUpper(name->share);
    if (!c || c->shares.empty() || (!share.empty() && !c->shares.count(share)))
        return Fail(peer, kNotConnected, "This program has no connection to '" + remote + "'.",
                    NetworkName(target->type));

    const std::vector<std::string> names = AllNamesOf(*c->engine);
    // Dropping IPC$ alone cannot strand files or a working folder, so it skips the checks below.
    const bool dropsSys = share.empty() || share == "SYS";
    if (!force && dropsSys && usage_) {
        // Open files are tested before mere use, so a process with both gets kOpenFiles.
        if (usage_->HasOpenFiles(peer.pid, names, "SYS"))
            return Fail(peer, kOpenFiles, "This program has files open on '" + remote + "'.", NetworkName(c->type));
        if (usage_->InUse(peer.pid, names, "SYS"))
            return Fail(peer, kDeviceInUse, "The working folder of this program is on '" + remote + "'.",
                        NetworkName(c->type));
    }
    if (share.empty())
        c->shares.clear();
    else
        c->shares.erase(share);
    // With its last share gone the session is closed and the record removed, for NetWare together
    // with its handle. While another share remains, the session goes on.
    if (c->shares.empty()) {
        Close(*c);
        std::erase_if(connections_, [c](const auto& p) { return p.get() == c; });
    }
    return kNoError;
}

std::uint32_t NetworkProvider::GetUser(const Peer& peer, const std::string& nameIn, std::string& user) {
    std::lock_guard lock(mutex_);
    ReapLocked();
    if (nameIn.empty()) {
        user = options_.defaultUser.empty() ? AccountName(peer.uid) : options_.defaultUser;
        return kNoError;
    }
    // The name may be a drive, a folder below the shares root, a remote name or a bare server
    // name; the first two are turned into a remote name here.
    std::string local = RemoteOfLocal(options_, servers_, nameIn);
    const std::string& name = local.empty() ? nameIn : local;
    auto remote = ParseRemoteName(name);
    // ParseRemoteName rejects a bare word such as "ALPHA", so the whole text is then tried as a
    // server name.
    auto target = FindTarget(servers_, remote ? remote->server : name);
    if (!target) return kNotConnected;
    // This process's own connection first, then the workstation's, then any other process's.
    const Connection* best = nullptr;
    int bestRank = 3;
    for (const auto& c : connections_) {
        if (c->engine != target->engine || c->type != target->type || c->loggedOut) continue;
        if (c->Workstation() && !c->WorkstationFor(peer)) continue;
        int rank = c->OwnedBy(peer) ? 0 : c->Workstation() ? 1 : 2;
        // The strict comparison keeps the oldest connection among equals, unlike
        // NWWorkstationConnectionNumber, which takes the newest of the user's other processes.
        if (rank < bestRank) best = c.get(), bestRank = rank;
    }
    if (!best) return kNotConnected;
    user = FromCodePage(best->user, options_.codePage);
    return kNoError;
}

std::uint32_t NetworkProvider::GetConnection(const Peer&, const std::string& local, std::string& remote) {
    std::lock_guard lock(mutex_);
    if (local.empty()) return kBadDevice;
    // Answers from the drive list and the folder layout alone, whether or not the process is
    // connected to that share.
    remote = RemoteOfLocal(options_, servers_, local);
    return remote.empty() ? kNotConnected : kNoError;
}

std::vector<std::string> NetworkProvider::Describe() {
    std::lock_guard lock(mutex_);
    ReapLocked();
    std::vector<std::string> lines;
    for (const auto& c : connections_) {
        std::string shares;
        for (const auto& s : c->shares) shares += (shares.empty() ? "" : ",") + s;
        lines.push_back("pid=" + std::to_string(c->owner.pid) + " server=" +
                        (c->type == kSessionNetWare ? NetWareNameOf(*c->engine) : MicrosoftNameOf(*c->engine)) +
                        " type=" + (c->type == kSessionNetWare ? "NetWare" : "Microsoft") + " user=" + FromCodePage(c->user, options_.codePage) +
                        " number=" + std::to_string(c->loggedOut ? 0 : c->number) +
                        " handle=" + std::to_string(c->handle) + " shares=" + shares);
    }
    return lines;
}

std::optional<std::uint32_t> NetworkProvider::ConnectionFor(pid_t caller, const std::string& serverName) {
    pid_t pid = ProcessOfThread(caller);
    // The pid comes from the process but the uid from the calling thread, since Linux keeps a file
    // system uid for each thread.
    Peer peer = PeerOf(pid, FileSystemUidOf(caller));
    std::lock_guard lock(mutex_);
    // Accepts whichever of the server's names the folder carries, so the name does not decide the
    // network; connections of both types are considered below.
    ServerEngine* engine = FindServer(servers_, serverName);
    if (!engine) return std::nullopt;
    Connection* found = nullptr;
    for (auto& c : connections_) {
        if (c->engine != engine || c->loggedOut) continue;
        // Over Microsoft networking only a connected SYS share opens its files;
        // a NetWare login reaches every volume.
        bool reaches = c->type == kSessionNetWare || c->shares.count("SYS");
        if (c->OwnedBy(peer) && reaches) {
            found = c.get();
            break;
        }
        // The login is just remembered, and the loop goes on in case a connection of the process
        // itself follows.
        if (c->WorkstationFor(peer) && !found) found = c.get();
    }
    if (!found) found = SessionOfFront(peer, engine);
    if (!found) return std::nullopt;
    EnsureSession(*found);
    // EnsureSession does nothing during a restart and leaves 0 when no slot was free; in both
    // cases there is no session to work under.
    if (found->number == 0 || found->engine->Rebooting()) return std::nullopt;
    return found->number;
}

NetworkProvider::Connection* NetworkProvider::SessionOfFront(const Peer& peer, ServerEngine* engine) {
    auto user = options_.sessionUsers.find(peer.uid);
    // Start time 0 means the process has ended or cannot be read, so nothing could tell it from a
    // later one with its pid.
    if (user == options_.sessionUsers.end() || options_.sessionProgram.empty() || peer.startTime == 0) return nullptr;
    // Only the front's own program speaks for its sessions; any other process
    // under that uid gets nothing.
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/" + std::to_string(peer.pid) + "/exe", ec);
    // A link that cannot be read counts as a mismatch. The path must equal the configured one as
    // written, so an option that goes through a symbolic link does not match.
    if (ec || program != std::filesystem::path(options_.sessionProgram)) return nullptr;
    // One server process may serve several users in turn: the user is part of the key.
    const std::string name = ToCodePage(user->second, options_.codePage);
    for (auto& c : connections_)
        if (c->OwnedBy(peer) && c->engine == engine && c->user == name && !c->loggedOut) return c.get();
    auto c = std::make_unique<Connection>();
    c->owner = peer;
    c->engine = engine;
    c->type = kSessionMicrosoft;
    c->user = name;
    c->shares = {"SYS"};
    // One less than the current count makes the record look stale: at count 3 it stores 2, so
    // EnsureSession opens the session and then stores 3. During a restart the record waits with
    // number 0, and a later access opens it.
    c->reboots = engine->RebootCount() - 1;  // opened by EnsureSession
    connections_.push_back(std::move(c));
    // Points to the object rather than to its place in the list, so it stays valid when the list
    // grows, until the record is erased.
    return connections_.back().get();
}

}  // namespace nimbrel::sim
