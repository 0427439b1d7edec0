/*
 * Keeps one open directory descriptor per server and creates folders relative to it, so the state
 * folder's path is not looked up again. Both public methods lock mutex_ and then get the
 * descriptor from FolderLocked, which opens it on first use and caches it.
 */
#include "server/fuse/volume_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/error.h"

namespace nimbrel::sim {

VolumeStore::VolumeStore(int stateDirectory) : state_(stateDirectory) {}

VolumeStore::~VolumeStore() {
    // Callers only borrow these descriptors, so none may be used after the store is gone.
    for (auto& [name, fd] : folders_) ::close(fd);
    if (state_ >= 0) ::close(state_);
}

int VolumeStore::Folder(const std::string& server) {
    std::lock_guard lock(mutex_);
    return FolderLocked(server);
}

int VolumeStore::EnsureFolder(const std::string& server, const std::string& path) {
    std::lock_guard lock(mutex_);
    // Paths already created are remembered, which spares repeated listings the mkdirat calls.
    if (ensured_.count({server, path})) return 0;
    int fd = FolderLocked(server);
    if (fd < 0) return fd;
    std::string sofar;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        std::string part = path.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty()) continue;
        if (part == "." || part == "..") return -EINVAL;
        // Parents come before children: A/B/C makes A, then A/B, then A/B/C.
        sofar += (sofar.empty() ? "" : "/") + part;
        if (::mkdirat(fd, sofar.c_str(), 0755) != 0 && errno != EEXIST) return -errno;
    }
    ensured_.insert({server, path});
    return 0;
}

// The caller must hold mutex_; it is not recursive, so EnsureFolder calls this rather than Folder.
int VolumeStore::FolderLocked(const std::string& server) {
    if (auto it = folders_.find(server); it != folders_.end()) return it->second;
    // Server keys come from the scenario; a name that could leave the state folder is refused.
    if (server.empty() || server == "." || server == ".." || server.find('/') != std::string::npos) return -EINVAL;
    if (::mkdirat(state_, server.c_str(), 0755) != 0 && errno != EEXIST) return -errno;
    // O_NOFOLLOW makes the open fail if the server's name is a symbolic link.
    int fd = ::openat(state_, server.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -errno;
    folders_[server] = fd;
    return fd;
}

int OpenStateDirectory(const std::string& path) {
    std::error_code ec;
    // The error code is not checked here because a folder that could not be created makes the open
    // below fail.
    std::filesystem::create_directories(path, ec);
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved first, since building the message could overwrite it.
        int error = errno;
        throw RaisedError(error, "nimbrel-server", "cannot open state folder " + path + ": " + std::strerror(error));
    }
    return fd;
}

}  // namespace nimbrel::sim
