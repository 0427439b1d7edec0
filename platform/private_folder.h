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

// 0 when the peer of a connected Unix socket runs as this process's
// effective user or as root; EACCES for anyone else, or an errno when the
// kernel does not say.
int CheckSocketPeer(int fd);

}  // namespace nimbrel::platform
