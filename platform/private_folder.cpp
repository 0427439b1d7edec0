/*
 * Chooses a per-user folder path and makes sure the folder there is private. EnsurePrivateFolder
 * creates first and inspects afterwards, so a new folder and an existing one pass the same checks.
 */
#include "platform/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/error.h"

namespace nimbrel::platform {

namespace {
constexpr const char* kSource = "private folder";
}

std::string UserRuntimeFolder(const std::string& name) {
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) return std::string(r) + "/" + name;
    return "/tmp/" + name + "-" + std::to_string(::getuid());
}

void EnsurePrivateFolder(const std::string& path) {
    // An existing name is no error yet; the checks below decide.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        // Saved first, because building the message may change errno.
        int e = errno;
        throw RaisedError(e, kSource, "cannot create " + path + ": " + std::strerror(e));
    }
    struct stat st{};
    // lstat does not follow links, so a link to a folder fails the S_ISDIR test.
    if (::lstat(path.c_str(), &st) != 0) {
        int e = errno;
        throw RaisedError(e, kSource, "cannot look at " + path + ": " + std::strerror(e));
    }
    if (!S_ISDIR(st.st_mode))
        throw RaisedError(ENOTDIR, kSource, path + " is not a folder (a link or a file is in its place); remove it");
    if (st.st_uid != ::geteuid())
        throw RaisedError(EACCES, kSource,
                          path + " belongs to uid " + std::to_string(st.st_uid) + ", not to this user; refusing it");
    // Mode 0755 leaves 055 here and is tightened; 0700 leaves 0.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        int e = errno;
        throw RaisedError(e, kSource, "cannot make " + path + " private: " + std::strerror(e));
    }
}

}  // namespace nimbrel::platform
