// The home directory of a new user: the path typed in the user window made
// into the DOS-style path the server stores, and the folders above the home
// folder created on the server's volume when they are missing.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace nimbrel::admin {

struct HomeDirectoryPlan {
    std::string volume;       // up to and including the colon, as typed ("SYS:")
    std::string networkRoot;  // "\\SERVER\VOL"
    // Folders above the home folder, outermost first, as network paths.
    std::vector<std::string> folders;
    std::string path;  // volume & the rest, its last element cut to eight characters
};

// nullopt when the text names no volume (no colon, or nothing before it).
// "VOL1:USERS\ACCOUNTING" on server S gives folders {"\\S\VOL1\USERS"} and
// path "VOL1:\USERS\ACCOUNTI".
std::optional<HomeDirectoryPlan> PlanHomeDirectory(const std::string& serverName, const std::string& typed);

// Creates the plan's folders that do not exist yet, through the network
// paths of the shares. Raises RaisedError (errno, the folder) when one cannot
// be made. Returns the folders it created.
std::vector<std::string> CreateHomeFolders(const HomeDirectoryPlan& plan);

}  // namespace nimbrel::admin
