// A channel backend between the catalogue and another backend (the engine in
// process): every instruction the server receives is noted as one readable
// line, object IDs shown by the names the test taught it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "netmgt/channel.h"

namespace nimbrel::testing {

class RequestLog : public ChannelBackend {
public:
    explicit RequestLog(ChannelBackend& inner);  // installs itself
    ~RequestLog() override;                      // puts inner back

    void Name(std::uint32_t id, const std::string& name) { names_[id] = name; }
    const std::vector<std::string>& Lines() const { return lines_; }
    std::int64_t ReadCount() const { return reads_; }
    // From the nth write on (1 = the next one) every write fails with EIO:
    // the connection dropped half-way through a save.
    void FailWritesFrom(int n) { failFrom_ = n > 0 ? static_cast<std::int64_t>(lines_.size()) + n : 0; }
    // 0 stops failing.
    void Clear() {
        lines_.clear();
        reads_ = 0;
    }

    std::int32_t Open(const std::string& path, int& error) override { return inner_.Open(path, error); }
    std::int64_t ReadAt(std::int32_t handle, std::uint32_t offset, std::span<std::uint8_t> out,
                        int& error) override;
    std::int64_t WriteAt(std::int32_t handle, std::uint32_t offset, std::span<const std::uint8_t> data,
                         int& error) override;
    void Flush(std::int32_t handle) override { inner_.Flush(handle); }
    int Close(std::int32_t handle) override { return inner_.Close(handle); }

private:
    std::string Describe(std::uint32_t code, std::span<const std::uint8_t> rec) const;
    std::string IdAt(std::span<const std::uint8_t> rec, std::size_t offset) const;

    ChannelBackend& inner_;
    std::map<std::uint32_t, std::string> names_;
    std::vector<std::string> lines_;
    std::int64_t reads_ = 0;
    std::int64_t failFrom_ = 0;
};

}  // namespace nimbrel::testing
