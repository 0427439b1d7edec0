// What the FUSE front serves in the system tests and the benchmark: the
// shares of simulated servers in this process, each reached on one session
// of this workstation.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "server/engine/engine.h"
#include "server/fuse/share_backend.h"

namespace nimbrel::testing {

class EngineShareBackend : public sim::ShareBackend {
public:
    // Real folders of the servers' system volumes go under stateFolder.
    explicit EngineShareBackend(std::string stateFolder);
    ~EngineShareBackend() override;

    // The server answers under each of its names; every access of the protocol
    // file counts as the session opened here for `userName`.
    void AddServer(sim::ServerEngine& engine, const std::string& userName = "SUPERVISOR");
    std::uint64_t ProtocolAccesses() const { return accesses_; }

    std::vector<std::string> ServerNames() override;
    std::optional<std::string> FindServer(std::string_view name) override;
    std::int64_t ReadProtocol(const std::string& server, pid_t caller, std::uint64_t offset,
                              std::span<std::uint8_t> out) override;
    std::int64_t WriteProtocol(const std::string& server, pid_t caller, std::uint64_t offset,
                               std::span<const std::uint8_t> data) override;
    std::vector<std::string> ServerFiles(const std::string& server) override;
    std::optional<std::string> ServerFileContent(const std::string& server, const std::string& path) override;
    int VolumeDirectory(const std::string& server) override;

private:
    struct Server {
        sim::ServerEngine* engine;
        std::uint32_t connection;
        int folder;  // descriptor of the real folder behind SYS
    };
    Server* Get(const std::string& key);

    std::string stateFolder_;
    std::deque<Server> servers_;  // key: the engine's main name
    std::atomic<std::uint64_t> accesses_{0};
};

}  // namespace nimbrel::testing
