/*
 * Carries out the channel's open, read, write and close by handing each to the share client, whose
 * handles and error codes go back to the caller unchanged. It keeps only a reference, so the
 * client must outlive it.
 */
#include "netmgt/share_channel_backend.h"

namespace nimbrel {

std::int32_t ShareChannelBackend::Open(const std::string& path, int& error) {
    return files_.Open(path, true, true, error);
}

std::int64_t ShareChannelBackend::ReadAt(std::int32_t handle, std::uint32_t offset, std::span<std::uint8_t> out,
                                         int& error) {
    return files_.ReadAt(handle, offset, out, error);
}

std::int64_t ShareChannelBackend::WriteAt(std::int32_t handle, std::uint32_t offset,
                                          std::span<const std::uint8_t> data, int& error) {
    return files_.WriteAt(handle, offset, data, error);
}

int ShareChannelBackend::Close(std::int32_t handle) { return files_.Close(handle); }

}  // namespace nimbrel
