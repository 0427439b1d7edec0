// Shared by the benchmarks that hold a client operation against the same
// transfers replayed bare: a channel decorator that passes every transfer on
// and keeps it, and the bare replay on a descriptor of the same mount.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "netmgt/channel.h"

namespace nimbrel {

class RecordingDecorator : public ChannelBackend {
public:
    struct Step {
        bool write;
        std::uint32_t code;
        Bytes bytes;  // written bytes, or a buffer of the read size
    };
    explicit RecordingDecorator(ChannelBackend& inner) : inner_(inner) {}
    std::int32_t Open(const std::string& path, int& error) override { return inner_.Open(path, error); }
    std::int64_t ReadAt(std::int32_t h, std::uint32_t offset, std::span<std::uint8_t> out, int& error) override {
        if (recording) steps.push_back({false, offset, Bytes(out.size(), 0)});
        ++transfers;
        return inner_.ReadAt(h, offset, out, error);
    }
    std::int64_t WriteAt(std::int32_t h, std::uint32_t offset, std::span<const std::uint8_t> data,
                         int& error) override {
        if (recording) steps.push_back({true, offset, Bytes(data.begin(), data.end())});
        ++transfers;
        return inner_.WriteAt(h, offset, data, error);
    }
    void Flush(std::int32_t h) override { inner_.Flush(h); }
    int Close(std::int32_t h) override { return inner_.Close(h); }

    bool recording = false;
    std::vector<Step> steps;
    std::int64_t transfers = 0;

private:
    ChannelBackend& inner_;
};

// The bare side on a mount: the recorded transfers as plain pwrite (with the
// same flush) and pread pairs on the caller's own descriptor.
inline auto BareFileReplay(int fd) {
    return [fd, reply = Bytes(512, 0)](const std::vector<RecordingDecorator::Step>& steps) mutable {
        for (const auto& s : steps) {
            if (s.write) {
                (void)::pwrite(fd, s.bytes.data(), s.bytes.size(), s.code);
                (void)::fsync(fd);
            } else {
                if (reply.size() < s.bytes.size()) reply.resize(s.bytes.size());
                (void)::pread(fd, reply.data(), s.bytes.size(), s.code);
            }
        }
    };
}

}  // namespace nimbrel
