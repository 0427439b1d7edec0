// Where a path under the shares root leads: the layout is
// /<SERVER>/SYS/ with the protocol file laid over a real folder, and the
// read-only share /<SERVER>/ADMIN/ holding files the server produces. Names the
// servers define match in any case, as on the networks the clients know.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel::sim {

constexpr const char* kSystemVolume = "SYS";
constexpr const char* kProtocolFile = "$NETMGT$.QDX";
constexpr const char* kAdminShare = "ADMIN";

enum class ShareNode {
    Root,          // the shares root: one folder per server name
    ServerFolder,  // /<SERVER>: holds the volume folders
    Volume,        // /<SERVER>/SYS: the real folder's top
    ProtocolFile,  // /<SERVER>/SYS/$NETMGT$.QDX
    VolumeEntry,   // anything else under SYS: a real file or folder, or a server file
    AdminShare,    // /<SERVER>/ADMIN: only server files, no real folder
    AdminEntry,    // /<SERVER>/ADMIN/...: a server file or a folder holding some
    Missing,
};

struct SharePath {
    ShareNode node = ShareNode::Missing;
    std::string server;    // backend key, for every node below Root
    std::string relative;  // for Volume (".") and VolumeEntry: path in the real folder;
                           // for the ADMIN nodes: the server-file path ("ADMIN/...")
};

// Server files are named from the server's top: those under "ADMIN/" lie on
// the ADMIN share, every other one on SYS.
bool OnAdminShare(std::string_view serverFile);

bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// `path` as FUSE gives it (absolute, no "." or ".." parts).
SharePath ParseSharePath(std::string_view path,
                         const std::function<std::optional<std::string>(std::string_view)>& findServer);

}  // namespace nimbrel::sim
