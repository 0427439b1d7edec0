/*
 * Reads whole files and makes folders by path. A path starting with two backslashes goes to the
 * ShareFiles object from NetworkShareFiles; when that is null, ResolveNetworkPath supplies a local
 * path for the standard file calls. Failures come back as errno values on either route.
 */
#include "platform/share_files.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/network_client.h"
#include "platform/unc_path.h"

namespace nimbrel::platform {

std::optional<std::string> ReadShareFile(const std::string& networkPath, std::size_t limit, int& error) {
    const bool network = networkPath.rfind("\\\\", 0) == 0;
    if (ShareFiles* files = network ? NetworkShareFiles() : nullptr) {
        std::int32_t handle = files->Open(networkPath, false, false, error);
        if (handle < 1) return std::nullopt;
        std::string content;
        std::vector<std::uint8_t> chunk(64 * 1024);
        for (;;) {
            std::int64_t n = files->ReadAt(handle, content.size(), chunk, error);
            if (n < 0) {
                files->Close(handle);
                return std::nullopt;
            }
            // Once `limit` bytes are held, the chunk just read is dropped. With a limit of 100000
            // and full 65536-byte reads, two chunks make 131072, the third read ends the loop and
            // the resize below cuts to 100000.
            if (n == 0 || content.size() >= limit) break;
            content.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(n));
        }
        files->Close(handle);
        if (content.size() > limit) content.resize(limit);
        return content;
    }
    std::optional<std::string> local = network ? ResolveNetworkPath(networkPath, error) : networkPath;
    if (!local) return std::nullopt;
    std::ifstream in(*local, std::ios::binary);
    if (!in) {
        error = errno != 0 ? errno : ENOENT;
        return std::nullopt;
    }
    std::string content;
    // Allocates the whole limit up front, then shrinks to the bytes read, so a shorter file is no
    // error.
    content.resize(limit);
    in.read(content.data(), static_cast<std::streamsize>(limit));
    content.resize(static_cast<std::size_t>(in.gcount()));
    return content;
}

int MakeShareFolder(const std::string& networkPath) {
    if (ShareFiles* files = networkPath.rfind("\\\\", 0) == 0 ? NetworkShareFiles() : nullptr)
        return files->MakeFolder(networkPath);
    int error = 0;
    std::optional<std::string> local = ResolveNetworkPath(networkPath, error);
    if (!local) return error;
    std::error_code ec;
    if (std::filesystem::is_directory(*local, ec)) return EEXIST;
    // A folder made by someone else since the check above returns false with no error code, and
    // counts as success.
    if (!std::filesystem::create_directory(*local, ec) && ec) return ec.value();
    return 0;
}

}  // namespace nimbrel::platform
