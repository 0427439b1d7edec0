// The channel over a network client that reaches the shares itself (smb):
// the protocol file opened and transferred through it, at offsets.
#pragma once

#include "netmgt/channel.h"
#include "platform/share_files.h"

namespace nimbrel {

class ShareChannelBackend : public ChannelBackend {
public:
    explicit ShareChannelBackend(platform::ShareFiles& files) : files_(files) {}
    std::int32_t Open(const std::string& path, int& error) override;
    std::int64_t ReadAt(std::int32_t handle, std::uint32_t offset, std::span<std::uint8_t> out,
                        int& error) override;
    std::int64_t WriteAt(std::int32_t handle, std::uint32_t offset, std::span<const std::uint8_t> data,
                         int& error) override;
    // Writes are on the server when WriteAt returns: nothing to flush.
    void Flush(std::int32_t) override {}
    int Close(std::int32_t handle) override;

private:
    platform::ShareFiles& files_;
};

}  // namespace nimbrel
