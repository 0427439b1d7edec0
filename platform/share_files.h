// Files on network shares for the programs that read and write them
// ("\\SERVER\SHARE\path"): through the network client when it reaches the
// shares itself, else on the local file system where the shares are mounted.
// Every transfer reaches the server: nothing is cached on this side.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace nimbrel::platform {

// Implemented by a network client that speaks to the servers itself.
// Handles are >= 1; errors are errno values.
class ShareFiles {
public:
    virtual ~ShareFiles() = default;
    // Opened for reading and writing (`create`: made when missing), else read only.
    virtual std::int32_t Open(const std::string& networkPath, bool write, bool create, int& error) = 0;
    virtual std::int64_t ReadAt(std::int32_t handle, std::uint64_t offset, std::span<std::uint8_t> out,
                                int& error) = 0;
    virtual std::int64_t WriteAt(std::int32_t handle, std::uint64_t offset, std::span<const std::uint8_t> data,
                                 int& error) = 0;
    // The file's size, or -1 with `error` set.
    virtual std::int64_t Size(std::int32_t handle, int& error) = 0;
    // 0 or an errno.
    virtual int Close(std::int32_t handle) = 0;
    // Makes the folder: 0, EEXIST when it is there, or an errno.
    virtual int MakeFolder(const std::string& networkPath) = 0;
};

// The whole file at `networkPath` (a network path or a local one), at most
// `limit` bytes; nullopt with `error` set when it cannot be read.
std::optional<std::string> ReadShareFile(const std::string& networkPath, std::size_t limit, int& error);

// Makes the folder at `networkPath`: 0, EEXIST when it is there, or an errno.
int MakeShareFolder(const std::string& networkPath);

}  // namespace nimbrel::platform
