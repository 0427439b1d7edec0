// One running administrator per user: a lock file held for the process's life.
#pragma once

#include <string>

namespace nimbrel::admin {

class InstanceLock {
public:
    // Tries to take the lock of `name` in the user's runtime folder
    // ($XDG_RUNTIME_DIR, else /tmp/nimbrel-<uid>).
    explicit InstanceLock(const std::string& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another process of this user holds it.
    bool Held() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace nimbrel::admin
