// Folders for sockets and lock files of one Unix user. Without
// XDG_RUNTIME_DIR they live under /tmp, where any local user may have made
// the name first: such a folder is refused, never used.
#pragma once

#include <string>

namespace nimbrel::platform {

// $XDG_RUNTIME_DIR/<name>, else /tmp/<name>-<uid>.
std::string UserRuntimeFolder(const std::string& name);

// Makes `path` (mode 0700) or checks the one that is there: a real folder,
// owned by this process's effective user; group and other rights are taken
// away. Throws RaisedError (EACCES, ENOTDIR or errno) naming the folder and
// the problem otherwise.
void EnsurePrivateFolder(const std::string& path);

}  // namespace nimbrel::platform
