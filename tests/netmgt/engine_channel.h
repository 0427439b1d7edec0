// Channel backend that hands every transfer to simulated servers in the same
// process: the catalogue end to end without a file system in between.
// Installs itself as the channel backend for its lifetime. A server's fault
// delay is slept before each access, as the file system's front does.
#pragma once

#include <cstdint>
#include <string>
#include <deque>
#include <vector>

#include "netmgt/channel.h"
#include "server/engine/engine.h"

namespace nimbrel::testing {

class EngineChannel : public ChannelBackend {
public:
    EngineChannel();
    ~EngineChannel() override;  // closes the sessions it opened

    // The protocol file "\\<name>\SYS\$NETMGT$.QDX" of any of the server's
    // names reaches `engine` on a session of this workstation, opened at the
    // first Open.
    void AddServer(sim::ServerEngine& engine, const std::string& userName = "SUPERVISOR",
                   const std::string& networkAddress = "127.0.0.1", int type = sim::kSessionNetWare);
    // Connection number of this workstation on the server (0 before an Open).
    std::uint32_t ConnectionOf(const sim::ServerEngine& engine) const;

    std::int64_t Reads() const { return reads_; }
    std::int64_t Writes() const { return writes_; }

    std::int32_t Open(const std::string& path, int& error) override;
    std::int64_t ReadAt(std::int32_t handle, std::uint32_t offset, std::span<std::uint8_t> out,
                        int& error) override;
    std::int64_t WriteAt(std::int32_t handle, std::uint32_t offset, std::span<const std::uint8_t> data,
                         int& error) override;
    void Flush(std::int32_t) override {}
    int Close(std::int32_t handle) override;

private:
    struct Server {
        sim::ServerEngine* engine;
        std::string userName, networkAddress;
        int type;
        std::uint32_t connection = 0;
    };
    struct OpenFile {
        Server* server = nullptr;  // nullptr once closed
    };
    Server* Find(const std::string& name);
    static void Delay(const sim::ServerEngine& engine);
    OpenFile* Handle(std::int32_t handle);

    std::deque<Server> servers_;  // stable addresses: open files point into it
    std::vector<OpenFile> files_;  // handle n at index n - 1
    std::int64_t reads_ = 0;
    std::int64_t writes_ = 0;
};

}  // namespace nimbrel::testing
