/*
 * Serves a fixed list of servers from memory, with one map of server files shared by them all.
 * Protocol calls touch only atomic members and the caller's buffer, while file calls take mutex_.
 * Listing the files also asks the VolumeStore to create their parent folders.
 */
#include "server/fuse/static_backend.h"

#include "server/fuse/share_paths.h"

namespace nimbrel::sim {

StaticShareBackend::StaticShareBackend(std::vector<std::string> servers, int stateDirectory,
                                       std::map<std::string, std::string> files)
    : servers_(std::move(servers)), files_(std::move(files)), store_(stateDirectory) {}

void StaticShareBackend::SetServerFile(const std::string& path, std::string content) {
    std::lock_guard lock(mutex_);
    files_[path] = std::move(content);
}

std::vector<std::string> StaticShareBackend::ServerFiles(const std::string& server) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const auto& [path, content] : files_) {
        // A/B/C.TXT needs A/B in the real folder; a name without a slash or on the ADMIN share
        // needs none. The store takes its own lock here, so mutex_ comes first in the lock order.
        if (auto slash = path.rfind('/'); slash != std::string::npos && !OnAdminShare(path))
            store_.EnsureFolder(server, path.substr(0, slash));
        paths.push_back(path);
    }
    return paths;
}

std::optional<std::string> StaticShareBackend::ServerFileContent(const std::string&, const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> StaticShareBackend::FindServer(std::string_view name) {
    // No lock is needed because servers_ does not change after construction. The listed spelling
    // is returned, not the caller's.
    for (const auto& s : servers_)
        if (SameNameIgnoringCase(s, name)) return s;
    return std::nullopt;
}

std::int64_t StaticShareBackend::ReadProtocol(const std::string&, pid_t caller, std::uint64_t offset,
                                              std::span<std::uint8_t> out) {
    lastCaller_ = caller;
    ++reads_;
    // The pattern wraps at 256: offset 254 with four bytes gives 254, 255, 0, 1.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = PatternAt(offset, i);
    return static_cast<std::int64_t>(out.size());
}

std::int64_t StaticShareBackend::WriteProtocol(const std::string&, pid_t caller, std::uint64_t,
                                               std::span<const std::uint8_t> data) {
    lastCaller_ = caller;
    ++writes_;
    return static_cast<std::int64_t>(data.size());
}

}  // namespace nimbrel::sim
