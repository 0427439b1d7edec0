// A ShareBackend with no engine: the protocol file takes every write and
// answers every read with a fixed pattern. It is the baseline of the FUSE
// benchmark and lets the front be tested on its own.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "server/fuse/share_backend.h"
#include "server/fuse/volume_store.h"

namespace nimbrel::sim {

class StaticShareBackend : public ShareBackend {
public:
    // `files`: the server files every server shows, path -> content.
    StaticShareBackend(std::vector<std::string> servers, int stateDirectory,
                       std::map<std::string, std::string> files = {});

    std::vector<std::string> ServerNames() override { return servers_; }
    std::optional<std::string> FindServer(std::string_view name) override;
    std::int64_t ReadProtocol(const std::string& server, pid_t caller, std::uint64_t offset,
                              std::span<std::uint8_t> out) override;
    std::int64_t WriteProtocol(const std::string& server, pid_t caller, std::uint64_t offset,
                               std::span<const std::uint8_t> data) override;
    std::vector<std::string> ServerFiles(const std::string& server) override;
    std::optional<std::string> ServerFileContent(const std::string& server, const std::string& path) override;
    int VolumeDirectory(const std::string& server) override { return store_.Folder(server); }

    // Reads answer with byte (offset + i) & 0xFF at position i.
    static std::uint8_t PatternAt(std::uint64_t offset, std::size_t i) {
        return static_cast<std::uint8_t>((offset + i) & 0xFF);
    }
    // Replaces (or adds) a server file, as a server does when its output grows.
    void SetServerFile(const std::string& path, std::string content);
    std::uint64_t Writes() const { return writes_; }
    std::uint64_t Reads() const { return reads_; }
    pid_t LastCaller() const { return lastCaller_; }

private:
    std::vector<std::string> servers_;
    std::mutex mutex_;  // guards files_
    std::map<std::string, std::string> files_;
    VolumeStore store_;
    std::atomic<std::uint64_t> writes_{0};
    std::atomic<std::uint64_t> reads_{0};
    std::atomic<pid_t> lastCaller_{0};
};

}  // namespace nimbrel::sim
