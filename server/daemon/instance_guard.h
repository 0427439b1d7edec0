// One daemon per shares root: a lock file outside the mount, and the clean-up
// of a mount that a killed daemon left behind.
#pragma once

#include <string>

namespace nimbrel::sim {

// Absolute, normalised form of the shares root, found without touching the
// root itself (a dead mount there answers every look with ENOTCONN).
std::string CanonicalSharesRoot(const std::string& path);

class InstanceGuard {
public:
    // Takes the lock of `sharesRoot` (canonical). Throws RaisedError naming
    // the daemon that holds it.
    explicit InstanceGuard(const std::string& sharesRoot);
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    const std::string& LockPath() const { return lockPath_; }

private:
    std::string lockPath_;
    int fd_ = -1;
};

// Where the lock files live: $XDG_RUNTIME_DIR/nimbrel-server, else /tmp/nimbrel-server-<uid>.
std::string RuntimeFolder();

// The file system type mounted at `path` ("fuse.nimbrel" ...), empty when
// nothing is mounted there.
std::string MountTypeAt(const std::string& path);

// Called with the lock held: a mount of ours at the root can only be left
// over from a killed daemon and is detached. Throws RaisedError when another
// kind of file system is mounted there.
void CleanStaleMount(const std::string& sharesRoot);

}  // namespace nimbrel::sim
