/*
 * Keeps a second daemon off a shares root and clears a dead mount from it. The canonical path is
 * hashed into a lock file name in the private runtime folder, and an flock on that file, held for
 * the guard's lifetime, marks the root as taken. Only with that lock held may CleanStaleMount run,
 * since a mount of our type could otherwise belong to a live daemon. It reads the mount table
 * instead of the root, because a dead mount answers no look.
 */
#include "server/daemon/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/error.h"
#include "platform/private_folder.h"
#include "server/fuse/fuse_front.h"

namespace nimbrel::sim {
namespace {

constexpr const char* kSource = "nimbrel-server";
namespace fs = std::filesystem;

// mountinfo writes blanks and a few other characters as \ooo.
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A full escape needs three more characters. "\040" gives 0, then 4, then 4 * 8 + 0 = 32,
        // a blank; anything not octal is copied unchanged.
        if (field[i] == '\\' && i + 3 < field.size()) {
            int value = 0;
            bool octal = true;
            for (int k = 1; k <= 3; ++k) {
                char c = field[i + k];
                if (c < '0' || c > '7') octal = false;
                value = value * 8 + (c - '0');
            }
            if (octal) {
                out += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Picks the lock file name, so daemons must agree on it: with a different hash, two of them would
// lock different files for the same root.
std::uint64_t Fnv1a(const std::string& text) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
    return h;
}

}  // namespace

std::string CanonicalSharesRoot(const std::string& path) {
    fs::path p = fs::absolute(fs::path(path)).lexically_normal();
    // "/srv/shares/" normalises with an empty last name; its parent path is "/srv/shares", so both
    // spellings lead to one lock.
    if (p.has_filename() == false && p.has_parent_path()) p = p.parent_path();
    std::error_code ec;
    // Symbolic links are resolved in the parent only. The last name is appended as it stands,
    // because resolving it would touch the root.
    fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
    if (ec) parent = p.parent_path();
    return (parent / p.filename()).string();
}

std::string RuntimeFolder() { return platform::UserRuntimeFolder("nimbrel-server"); }

InstanceGuard::InstanceGuard(const std::string& sharesRoot) {
    std::string folder = RuntimeFolder();
    // Under /tmp another user may have made the folder first: never use theirs.
    platform::EnsurePrivateFolder(folder);
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.lock", static_cast<unsigned long long>(Fnv1a(sharesRoot)));
    lockPath_ = folder + "/" + name;
    // No O_TRUNC here: the file may hold the text of a running daemon, which is read below when
    // the lock is refused. O_CLOEXEC keeps a program started later from inheriting the descriptor
    // and holding the lock on.
    fd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        int error = errno;
        throw RaisedError(error, kSource, "cannot open lock file " + lockPath_ + ": " + std::strerror(error));
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        std::ifstream in(lockPath_);
        std::string holder;
        std::getline(in, holder);
        ::close(fd_);
        fd_ = -1;
        throw RaisedError(EBUSY, kSource,
                          "another nimbrel-server already serves " + sharesRoot +
                              (holder.empty() ? std::string() : " (" + holder + ")") + "; lock file " + lockPath_);
    }
    std::string text = "pid " + std::to_string(::getpid()) + " on " + sharesRoot + "\n";
    [[maybe_unused]] int rc = ::ftruncate(fd_, 0);
    [[maybe_unused]] ssize_t n = ::pwrite(fd_, text.data(), text.size(), 0);
}

InstanceGuard::~InstanceGuard() {
    if (fd_ >= 0) {
        // The file is emptied but not removed. Removing it would let one daemon lock the old file
        // while another creates and locks a new one under the same name.
        [[maybe_unused]] int rc = ::ftruncate(fd_, 0);
        ::close(fd_);
    }
}

std::string MountTypeAt(const std::string& path) {
    std::ifstream in("/proc/self/mountinfo");
    std::string type;
    for (std::string line; std::getline(in, line);) {
        // id parent major:minor root mountpoint options [optional...] - type source super
        std::istringstream fields(line);
        std::string id, parent, dev, root, mountPoint;
        fields >> id >> parent >> dev >> root >> mountPoint;
        if (Unescape(mountPoint) != path) continue;
        std::string word;
        // The number of optional fields varies from line to line, so the "-" is the only sure mark
        // before the type.
        while (fields >> word && word != "-") {
        }
        std::string fsType;
        fields >> fsType;
        type = fsType;  // the last mount at a path is the one that shows
    }
    return type;
}

void CleanStaleMount(const std::string& sharesRoot) {
    // Mounts can be stacked on one path and each round detaches the top one. With two left over,
    // rounds 0 and 1 remove them and round 2 finds nothing and returns.
    for (int round = 0; round < 8; ++round) {
        std::string type = MountTypeAt(sharesRoot);
        if (type.empty()) return;
        if (type != kFuseMountType)
            throw RaisedError(EBUSY, kSource, "the shares root " + sharesRoot + " is a mount point of " + type +
                                                  ", not a left-over of nimbrel-server; unmount it first");
        if (::umount2(sharesRoot.c_str(), MNT_DETACH) != 0) {
            // Without the right to unmount, the setuid helper may.
            pid_t pid = ::fork();
            if (pid == 0) {
                ::execlp("fusermount3", "fusermount3", "-u", "-z", sharesRoot.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            int status = 0;
            // A helper that could not be run exits with 127 and so counts as a failure too.
            if (pid < 0 || ::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                throw RaisedError(EBUSY, kSource, "cannot remove the stale mount at " + sharesRoot +
                                                      "; try: fusermount3 -u -z " + sharesRoot);
        }
    }
}

}  // namespace nimbrel::sim
