/*
 * Finds out from /proc whether a process has files open on a share or its working directory there.
 * Both queries read the kernel's symbolic links and pass the target to Below, which matches it
 * against the root fixed at construction, then the server and share folders. Nothing is cached,
 * and a process whose entries cannot be read counts as not using the share.
 */
#include "server/provider/share_usage.h"

#include <strings.h>

#include <system_error>

namespace nimbrel::sim {

namespace fs = std::filesystem;

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

ProcShareUsage::ProcShareUsage(const fs::path& sharesRoot) {
    std::error_code ec;
    if (!sharesRoot.empty()) root_ = fs::weakly_canonical(sharesRoot, ec);
    if (ec) root_ = sharesRoot.lexically_normal();
}

bool ProcShareUsage::Below(const fs::path& p, const std::vector<std::string>& names, const std::string& share) const {
    if (root_.empty()) return false;
    // Compares whole path components. With root /mnt/net, name ALPHA and share SYS,
    // /mnt/net/alpha/sys/x matches, while /mnt/net/alpha and /mnt/network/alpha/sys do not.
    auto it = p.begin();
    for (const auto& part : root_) {
        if (part.empty()) continue;  // a trailing separator of the root
        if (it == p.end() || *it != part) return false;
        ++it;
    }
    if (it == p.end()) return false;
    std::string server = (it++)->string();
    if (it == p.end() || !SameIgnoringCase(it->string(), share)) return false;
    for (const auto& n : names)
        if (SameIgnoringCase(server, n)) return true;
    return false;
}

bool ProcShareUsage::HasOpenFiles(pid_t pid, const std::vector<std::string>& names, const std::string& share) {
    std::error_code ec;
    fs::directory_iterator fds(fs::path("/proc") / std::to_string(pid) / "fd", ec);
    if (ec) return false;
    for (const auto& fd : fds) {
        fs::path target = fs::read_symlink(fd.path(), ec);
        if (!ec && Below(target, names, share)) return true;
    }
    return false;
}

bool ProcShareUsage::InUse(pid_t pid, const std::vector<std::string>& names, const std::string& share) {
    std::error_code ec;
    fs::path cwd = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "cwd", ec);
    return !ec && Below(cwd, names, share);
}

}  // namespace nimbrel::sim
