/*
 * Finds out whether FUSE tests can run here and clears up what they leave behind. A test asks for
 * the reason first, then makes its folder and mounts below it. At the end it unmounts before it
 * removes the tree, since the removal would otherwise descend into the mount.
 */
#include "tests/server/fuse_test_support.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace nimbrel::sim::testing {

constexpr long kFuseSuperMagic = 0x65735546;

std::string FuseUnavailableReason() {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is missing or not usable by this user";
    // Root can mount without the helper program, so its absence matters to other users only.
    if (::access("/usr/bin/fusermount3", X_OK) != 0 && ::geteuid() != 0)
        return "fusermount3 is missing and the test does not run as root";
    return {};
}

std::string MakeTempFolder(const std::string& stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    // mkdtemp writes the final name into its argument, hence the writable, zero-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return {};
    return buf.data();
}

void RemoveTree(const std::string& path) {
    // With an error code remove_all reports failures there instead of throwing.
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

bool IsFuseMount(const std::string& path) {
    struct statfs st;
    return ::statfs(path.c_str(), &st) == 0 && st.f_type == kFuseSuperMagic;
}

void ForceUnmount(const std::string& path) {
    if (path.empty()) return;
    // A dead daemon leaves a mount that answers ENOTCONN; statfs then fails too.
    struct statfs st;
    // A path that does not exist also counts as mounted; the attempts below then fail unheeded.
    bool mounted = ::statfs(path.c_str(), &st) != 0 || st.f_type == kFuseSuperMagic;
    if (!mounted) return;
    // umount2 needs privileges; fusermount3 lets an ordinary user detach their own mount.
    if (::umount2(path.c_str(), MNT_DETACH) != 0) {
        std::string cmd = "fusermount3 -u -z '" + path + "' >/dev/null 2>&1";
        [[maybe_unused]] int rc = std::system(cmd.c_str());
    }
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace nimbrel::sim::testing
