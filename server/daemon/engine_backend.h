// The FUSE front's view of the simulator: protocol-file accesses go to the
// engine of the server named, under the connection of the calling process.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "server/daemon/delay_gate.h"
#include "server/engine/engine.h"
#include "server/fuse/share_backend.h"
#include "server/fuse/volume_store.h"

namespace nimbrel::sim {

// The engine connection of the calling thread's process to the server reached
// by a name; nothing when the process has none.
using SessionResolver = std::function<std::optional<std::uint32_t>(pid_t caller, const std::string& serverName)>;

struct DefaultSession {
    bool enabled = false;  // off: a process without a connection gets EACCES
    std::string user;
    std::string password;  // checked against each server before its connection opens
    std::string address = "127.0.0.1";
    // Unix users whose processes it serves; empty: the daemon's own only.
    std::set<uid_t> uids;
};

class EngineShareBackend : public ShareBackend {
public:
    // Takes ownership of `stateDirectory` (see VolumeStore).
    EngineShareBackend(const Simulator& simulator, int stateDirectory, DefaultSession fallback = {});

    // Installed by the network provider once it runs; may be left empty.
    void SetResolver(SessionResolver resolver);

    std::vector<std::string> ServerNames() override;
    std::optional<std::string> FindServer(std::string_view name) override;
    std::int64_t ReadProtocol(const std::string& server, pid_t caller, std::uint64_t offset,
                              std::span<std::uint8_t> out) override;
    std::int64_t WriteProtocol(const std::string& server, pid_t caller, std::uint64_t offset,
                               std::span<const std::uint8_t> data) override;
    std::vector<std::string> ServerFiles(const std::string& server) override;
    std::optional<std::string> ServerFileContent(const std::string& server, const std::string& path) override;
    int VolumeDirectory(const std::string& server) override;

    // Ends every reply-delay wait, now and later (the daemon is stopping).
    void CancelDelays() { delays_.Cancel(); }

    // The connection a process without one of its own uses on the server (0: none yet).
    std::uint32_t FallbackConnection(const std::string& server);

private:
    ServerEngine* Engine(const std::string& server) const;
    // The connection for an access, or -errno; sleeps the server's reply delay first.
    std::int64_t Connection(ServerEngine& engine, const std::string& server, pid_t caller);

    const Simulator& simulator_;
    VolumeStore store_;
    DelayGate delays_;
    DefaultSession fallback_;
    std::mutex mutex_;  // guards resolver_ and fallbacks_
    SessionResolver resolver_;
    std::map<std::string, std::uint32_t> fallbacks_;
};

}  // namespace nimbrel::sim
