/*
 * Passes each share access to the engine of the server named. A protocol read or write first goes
 * through Connection, which waits out the reply delay, refuses a server that is gone or rebooting,
 * and picks either the caller's own connection or the shared fallback; the engine then works under
 * that number. File listings and volume folders need no connection and come from the engine and
 * the volume store. mutex_ guards the resolver and the fallback numbers and is not held during a
 * delay.
 */
#include "server/daemon/engine_backend.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <unistd.h>

#include "server/fuse/share_paths.h"
#include "server/provider/names.h"
#include "server/provider/network_provider.h"

namespace nimbrel::sim {

EngineShareBackend::EngineShareBackend(const Simulator& simulator, int stateDirectory, DefaultSession fallback)
    : simulator_(simulator), store_(stateDirectory), fallback_(std::move(fallback)) {
    // An empty set means the daemon's own user, so the check in Connection can rely on the set
    // alone.
    if (fallback_.uids.empty()) fallback_.uids.insert(::getuid());
}

void EngineShareBackend::SetResolver(SessionResolver resolver) {
    std::lock_guard lock(mutex_);
    resolver_ = std::move(resolver);
}

ServerEngine* EngineShareBackend::Engine(const std::string& server) const { return simulator_.Find(server); }

std::vector<std::string> EngineShareBackend::ServerNames() {
    std::vector<std::string> names;
    for (ServerEngine* e : simulator_.Servers()) {
        if (e->GetFaults().vanished) continue;
        for (auto& n : AllNamesOf(*e)) names.push_back(std::move(n));
    }
    return names;
}

std::optional<std::string> EngineShareBackend::FindServer(std::string_view name) {
    ServerEngine* e = simulator_.Find(std::string(name));
    if (!e || e->GetFaults().vanished) return std::nullopt;
    // The engine's own name goes back, so whichever of its names was asked for, the caller
    // continues with a single one.
    return e->Name();
}

std::uint32_t EngineShareBackend::FallbackConnection(const std::string& server) {
    std::lock_guard lock(mutex_);
    auto it = fallbacks_.find(server);
    return it == fallbacks_.end() ? 0 : it->second;
}

// Connection numbers are 32-bit unsigned, so in the wider signed result a negative value can only
// be -errno.
std::int64_t EngineShareBackend::Connection(ServerEngine& engine, const std::string& server, pid_t caller) {
    Faults faults = engine.GetFaults();
    if (faults.delayMs > 0) {
        // Asked again while waiting, so that a 'fault clear' ends the wait.
        if (int e = delays_.Wait(server, [&engine] { return engine.GetFaults().delayMs; }); e < 0) return e;
        // The server may have vanished during the wait, so the check below needs fresh faults.
        faults = engine.GetFaults();
    }
    // A server that is gone or restarting answers nobody, whatever connection they hold.
    if (faults.vanished || engine.Rebooting()) return -EIO;

    // Works on a copy so that the resolver runs without mutex_, which other callers need and which
    // is taken again below.
    SessionResolver resolver;
    {
        std::lock_guard lock(mutex_);
        resolver = resolver_;
    }
    if (resolver) {
        if (auto number = resolver(caller, server)) return *number;
    }
    // Another local user's process is no more entitled to the default user
    // than to any other account.
    if (!fallback_.enabled || !fallback_.uids.count(FileSystemUidOf(caller))) return -EACCES;

    // One connection per server for every process without its own; opened
    // again when the server has dropped it (a disconnect, a reboot).
    std::lock_guard lock(mutex_);
    // The lock stays held until the session is open; otherwise two processes arriving together
    // could each open one. A new map entry starts at 0, which means none yet.
    std::uint32_t& number = fallbacks_[server];
    if (number == 0 || !engine.FindSession(number)) {
        if (!engine.CheckPassword(fallback_.user, fallback_.password)) return -EACCES;
        int type = engine.ServesNetWare() ? kSessionNetWare : kSessionMicrosoft;
        number = engine.OpenSession(fallback_.user, fallback_.address, type);
    }
    return number;
}

std::int64_t EngineShareBackend::ReadProtocol(const std::string& server, pid_t caller, std::uint64_t offset,
                                              std::span<std::uint8_t> out) {
    ServerEngine* e = Engine(server);
    if (!e) return -EIO;
    std::int64_t connection = Connection(*e, server, caller);
    if (connection < 0) return connection;
    return e->Read(static_cast<std::uint32_t>(connection), offset, out);
}

std::int64_t EngineShareBackend::WriteProtocol(const std::string& server, pid_t caller, std::uint64_t offset,
                                               std::span<const std::uint8_t> data) {
    ServerEngine* e = Engine(server);
    if (!e) return -EIO;
    std::int64_t connection = Connection(*e, server, caller);
    if (connection < 0) return connection;
    return e->Write(static_cast<std::uint32_t>(connection), offset, data);
}

std::vector<std::string> EngineShareBackend::ServerFiles(const std::string& server) {
    std::vector<std::string> paths;
    ServerEngine* e = Engine(server);
    if (!e) return paths;
    for (auto& f : e->ShareFiles()) {
        // Files of the ADMIN share have no folder on SYS.
        if (auto slash = f.path.rfind('/'); slash != std::string::npos && !OnAdminShare(f.path))
            store_.EnsureFolder(server, f.path.substr(0, slash));
        paths.push_back(std::move(f.path));
    }
    return paths;
}

std::optional<std::string> EngineShareBackend::ServerFileContent(const std::string& server, const std::string& path) {
    ServerEngine* e = Engine(server);
    return e ? e->ShareFileContent(path) : std::nullopt;
}

int EngineShareBackend::VolumeDirectory(const std::string& server) {
    int fd = store_.Folder(server);
    // A negative result is an error from the store and goes back before any folder is made.
    if (fd < 0) return fd;
    // The scenario's folders (home directories ...) exist from the first look on.
    if (ServerEngine* e = Engine(server)) {
        for (const auto& dir : e->SysDirectories()) store_.EnsureFolder(server, dir);
    }
    return fd;
}

}  // namespace nimbrel::sim
