// Counts the transfers (reads and writes of the protocol file) that pass to
// the channel underneath, so every poll can tell what it cost.
#pragma once

#include <atomic>
#include <cstdint>

#include "netmgt/channel.h"

namespace nimbrel::exporter {

class CountingChannel : public ChannelBackend {
public:
    explicit CountingChannel(ChannelBackend& inner) : inner_(inner) {}
    std::int32_t Open(const std::string& path, int& error) override { return inner_.Open(path, error); }
    std::int64_t ReadAt(std::int32_t handle, std::uint32_t offset, std::span<std::uint8_t> out, int& error) override {
        ++transfers_;
        return inner_.ReadAt(handle, offset, out, error);
    }
    std::int64_t WriteAt(std::int32_t handle, std::uint32_t offset, std::span<const std::uint8_t> data,
                         int& error) override {
        ++transfers_;
        return inner_.WriteAt(handle, offset, data, error);
    }
    void Flush(std::int32_t handle) override { inner_.Flush(handle); }
    int Close(std::int32_t handle) override { return inner_.Close(handle); }

    std::uint64_t Transfers() const { return transfers_; }

private:
    ChannelBackend& inner_;
    std::atomic<std::uint64_t> transfers_{0};
};

}  // namespace nimbrel::exporter
