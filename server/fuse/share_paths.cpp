/*
 * Turns a path under the shares root into a node kind, a server key and a relative path.
 * ParseSharePath asks the given lookup for the server, then tests the second part against the
 * share names. Nothing is kept between calls, and a path that matches nothing leaves the node as
 * Missing.
 */
#include "server/fuse/share_paths.h"

#include <cctype>
#include <vector>

namespace nimbrel::sim {

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter because std::toupper is undefined for negative char values.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool OnAdminShare(std::string_view serverFile) {
    const std::string_view share = kAdminShare;
    // The size test comes first to keep the index in range: ADMIN alone fails it, ADMINX/a fails
    // the slash test, and admin/a passes.
    return serverFile.size() > share.size() && serverFile[share.size()] == '/' &&
           SameNameIgnoringCase(serverFile.substr(0, share.size()), share);
}

SharePath ParseSharePath(std::string_view path,
                         const std::function<std::optional<std::string>(std::string_view)>& findServer) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string_view::npos) next = path.size();
        // Empty pieces are dropped, so //S/SYS/ yields the same two parts as /S/SYS.
        if (next > pos) parts.push_back(path.substr(pos, next - pos));
        pos = next + 1;
    }

    SharePath result;
    if (parts.empty()) {
        result.node = ShareNode::Root;
        return result;
    }
    auto server = findServer(parts[0]);
    if (!server) return result;
    result.server = *server;
    if (parts.size() == 1) {
        result.node = ShareNode::ServerFolder;
        return result;
    }
    if (SameNameIgnoringCase(parts[1], kAdminShare)) {
        result.node = parts.size() == 2 ? ShareNode::AdminShare : ShareNode::AdminEntry;
        result.relative = kAdminShare;
        for (std::size_t i = 2; i < parts.size(); ++i) {
            result.relative += '/';
            result.relative += parts[i];
        }
        return result;
    }
    if (!SameNameIgnoringCase(parts[1], kSystemVolume)) return result;
    if (parts.size() == 2) {
        result.node = ShareNode::Volume;
        result.relative.push_back('.');
        return result;
    }
    // The name is special only directly under the volume; deeper down it is an ordinary
    // VolumeEntry.
    if (parts.size() == 3 && SameNameIgnoringCase(parts[2], kProtocolFile)) {
        result.node = ShareNode::ProtocolFile;
        return result;
    }

    result.node = ShareNode::VolumeEntry;
    for (std::size_t i = 2; i < parts.size(); ++i) {
        if (i > 2) result.relative += '/';
        result.relative += parts[i];
    }
    return result;
}

}  // namespace nimbrel::sim
