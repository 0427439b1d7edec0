/*
 * Splits a typed home directory into volume, parent folders and stored path, then creates the
 * parents through the share. Planning touches no disk; the home folder itself is not among the
 * folders created.
 */
#include "admin/core/home_directory.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/error.h"
#include "common/trace.h"
#include "common/codepage.h"
#include "platform/share_files.h"

namespace nimbrel::admin {

namespace {
constexpr std::size_t kDosNameLength = 8;
}  // namespace

std::optional<HomeDirectoryPlan> PlanHomeDirectory(const std::string& serverName, const std::string& typed) {
    const std::size_t colon = typed.find(':');
    // A colon in first place leaves the volume name empty, so it is refused too.
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    HomeDirectoryPlan plan;
    plan.volume = typed.substr(0, colon + 1);
    plan.networkRoot = "\\\\" + serverName + "\\" + typed.substr(0, colon);
    std::string rest = WireUpperCase(typed.substr(colon + 1));
    if (rest.empty() || rest[0] != '\\') rest.insert(0, "\\");
    // The search starts past the leading backslash, and each later one ends a parent:
    // \HOME\DEPT\ANNA gives \HOME, then \HOME\DEPT.
    for (std::size_t at = rest.find('\\', 1); at != std::string::npos; at = rest.find('\\', at + 1))
        plan.folders.push_back(plan.networkRoot + rest.substr(0, at));
    const std::size_t last = rest.rfind('\\');
    // Only the last element is shortened; the parents keep their full length.
    plan.path = plan.volume + rest.substr(0, last + 1) + Utf8Left(rest.substr(last + 1), kDosNameLength);
    return plan;
}

std::vector<std::string> CreateHomeFolders(const HomeDirectoryPlan& plan) {
    TraceScope trace("frmUserInfo", "CreateHomeFolders");
    std::vector<std::string> created;
    for (const std::string& folder : plan.folders) {
        const int error = platform::MakeShareFolder(folder);
        // An existing folder is fine but is left out of the result.
        if (error == EEXIST) continue;
        // Folders made before the failure stay in place.
        if (error != 0) throw RaisedError(error, "Quillon", folder + ": " + std::strerror(error));
        created.push_back(folder);
    }
    return created;
}

}  // namespace nimbrel::admin
