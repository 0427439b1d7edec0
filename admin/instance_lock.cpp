#include "admin/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace nimbrel::admin {

namespace {

std::string LockFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
    const std::string folder = "/tmp/nimbrel-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    // A folder of that name owned by someone else must not decide for us.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
    return folder;
}

}  // namespace

InstanceLock::InstanceLock(const std::string& name) {
    const std::string folder = LockFolder();
    if (folder.empty()) {
        // No safe place for a lock: run rather than refuse to start.
        fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        return;
    }
    path_ = folder + "/" + name + ".lock";
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        // An unusable lock file is no sign of a second instance.
        fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        return;
    }
    // Released by the kernel when the process ends, however it ends.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace nimbrel::admin
