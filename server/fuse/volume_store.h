// The real folders behind the servers' system volumes: one folder per server
// under a state folder, created on first use.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace nimbrel::sim {

class VolumeStore {
public:
    // Takes ownership of `stateDirectory` (an open directory descriptor, so
    // that the state folder stays reachable while a mount covers its path).
    explicit VolumeStore(int stateDirectory);
    ~VolumeStore();
    VolumeStore(const VolumeStore&) = delete;
    VolumeStore& operator=(const VolumeStore&) = delete;

    // Directory descriptor of the server's folder, or -errno. Safe from any thread.
    int Folder(const std::string& server);
    // Creates `path` ('/'-separated, relative) and its parents in the server's
    // folder. Returns 0 or -errno; a path that would leave the folder is refused.
    int EnsureFolder(const std::string& server, const std::string& path);

private:
    int FolderLocked(const std::string& server);

    std::mutex mutex_;  // guards folders_
    int state_;
    std::map<std::string, int> folders_;
    std::set<std::pair<std::string, std::string>> ensured_;
};

// Opens (creating it) a state folder for a VolumeStore; throws RaisedError.
int OpenStateDirectory(const std::string& path);

}  // namespace nimbrel::sim
