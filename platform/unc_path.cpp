/*
 * Turns a UNC path or a drive-letter path into a path below a local directory taken from the
 * environment or the settings. ResolveNetworkPath picks the form, looks up the base directory with
 * SharesRoot or DriveMountPoint, and hands the split components to Join, which refuses the ones
 * that could leave the base. Only strings are handled: whether the result exists is not looked at,
 * and letter case is kept as written.
 */
#include "platform/unc_path.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "common/settings.h"

namespace nimbrel::platform {

namespace {

constexpr const char* kSettingsFile = "mavren.ini";
constexpr const char* kSection = "Network";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Components of `rest` split at either separator, empty ones dropped.
std::vector<std::string> Components(const std::string& rest) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : rest) {
        if (IsSeparator(c)) {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last component may have no separator behind it: "SRV\SYS/a" yields SRV and SYS in the
    // loop and a here.
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// Joins the components under base. A ".." would let a server name or a
// stored path walk out of its share.
std::optional<std::string> Join(std::string base, const std::vector<std::string>& parts, int& error) {
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    for (const std::string& p : parts) {
        if (p == ".") continue;
        if (p == "..") {
            error = EACCES;
            return std::nullopt;
        }
        // std::string can carry a NUL, but C file calls stop at it and would open a shorter path
        // than the one checked.
        if (p.find('\0') != std::string::npos) {
            error = EINVAL;
            return std::nullopt;
        }
        base += '/';
        base += p;
    }
    return base;
}

}  // namespace

std::string SharesRoot() {
    if (const char* env = std::getenv("NIMBREL_SHARES_ROOT"); env != nullptr && *env != '\0') return env;
    return ReadSettingText(kSection, "SharesRoot", "", kSettingsFile);
}

std::string DriveMountPoint(char drive) {
    std::string key = "Drive";
    key += static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
    return ReadSettingText(kSection, key, "", kSettingsFile);
}

std::optional<std::string> ResolveNetworkPath(const std::string& networkPath, int& error) {
    const std::string& p = networkPath;
    if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) {
        std::vector<std::string> parts = Components(p.substr(2));
        // Server and share are both needed; neither may be "." or "..".
        if (parts.size() < 2 || parts[0] == "." || parts[0] == ".." || parts[1] == "." || parts[1] == "..") {
            // Join drops ".", so without this test \\.\DATA\x would become <root>/DATA/x, one
            // level off.
            error = parts.size() < 2 ? EINVAL : EACCES;
            return std::nullopt;
        }
        std::string root = SharesRoot();
        if (root.empty()) {
            error = ENOENT;
            return std::nullopt;
        }
        return Join(root, parts, error);
    }
    if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        std::string mount = DriveMountPoint(p[0]);
        if (mount.empty()) {
            error = ENOENT;
            return std::nullopt;
        }
        // F:a and F:\a give the same path, because empty components are dropped, and a bare F:
        // gives the mount point itself.
        return Join(mount, Components(p.substr(2)), error);
    }
    error = EINVAL;
    return std::nullopt;
}

}  // namespace nimbrel::platform
