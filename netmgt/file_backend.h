// The real channel: the protocol file opened through the file system at the
// path the platform layer resolves, every transfer a positioned system call.
#pragma once

#include "netmgt/channel.h"

namespace nimbrel {

class FileChannelBackend : public ChannelBackend {
public:
    std::int32_t Open(const std::string& path, int& error) override;
    std::int64_t ReadAt(std::int32_t handle, std::uint32_t offset, std::span<std::uint8_t> out,
                        int& error) override;
    std::int64_t WriteAt(std::int32_t handle, std::uint32_t offset, std::span<const std::uint8_t> data,
                         int& error) override;
    void Flush(std::int32_t handle) override;
    int Close(std::int32_t handle) override;
};

}  // namespace nimbrel
