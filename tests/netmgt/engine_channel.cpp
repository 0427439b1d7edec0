/*
 * Carries the channel's file operations to simulated servers in the same process. Open picks a
 * server by the name in the path, starts a session on first use and returns a handle; ReadAt and
 * WriteAt turn that handle back into the server and its connection, and pass on offset and bytes.
 * Handles to one server share its session, which lasts until the destructor, so the engines must
 * outlive this object.
 */
#include "tests/netmgt/engine_channel.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <strings.h>

namespace nimbrel::testing {

EngineChannel::EngineChannel() {
    SetChannelBackend(this);
}

EngineChannel::~EngineChannel() {
    SetChannelBackend(nullptr);
    for (Server& s : servers_)
        if (s.connection != 0) s.engine->CloseSession(s.connection);
}

void EngineChannel::AddServer(sim::ServerEngine& engine, const std::string& userName,
                              const std::string& networkAddress, int type) {
    servers_.push_back({&engine, userName, networkAddress, type});
}

std::uint32_t EngineChannel::ConnectionOf(const sim::ServerEngine& engine) const {
    for (const Server& s : servers_)
        if (s.engine == &engine) return s.connection;
    return 0;
}

// Any of the three names matches, whatever its case. Empty names are skipped, so a server lacking
// one is not found by an empty name.
EngineChannel::Server* EngineChannel::Find(const std::string& name) {
    auto same = [&](const std::string& other) { return !other.empty() && strcasecmp(other.c_str(), name.c_str()) == 0; };
    for (Server& s : servers_)
        if (same(s.engine->Name()) || same(s.engine->NetWareName()) || same(s.engine->MicrosoftName())) return &s;
    return nullptr;
}

// Handles are positions in files_ plus one, which leaves 0 to mean no file. A closed slot has a
// null server and is refused.
EngineChannel::OpenFile* EngineChannel::Handle(std::int32_t handle) {
    if (handle < 1 || static_cast<std::size_t>(handle) > files_.size()) return nullptr;
    OpenFile* f = &files_[static_cast<std::size_t>(handle) - 1];
    return f->server != nullptr ? f : nullptr;
}

std::int32_t EngineChannel::Open(const std::string& path, int& error) {
    // Only "\\NAME\SYS\$NETMGT$.QDX" leads to a server.
    const std::string tail = std::string("\\SYS\\") + kProtocolFileName;
    if (path.rfind("\\\\", 0) != 0 || path.size() <= tail.size() + 2 ||
        strcasecmp(path.c_str() + path.size() - tail.size(), tail.c_str()) != 0) {
        error = ENOENT;
        return -1;
    }
    Server* s = Find(path.substr(2, path.size() - tail.size() - 2));
    if (s == nullptr) {
        error = ENOENT;
        return -1;
    }
    if (s->connection == 0) s->connection = s->engine->OpenSession(s->userName, s->networkAddress, s->type);
    if (s->connection == 0) {
        error = EMFILE;  // the server has no free connection
        return -1;
    }
    files_.push_back({s});
    return static_cast<std::int32_t>(files_.size());
}

// A slow link: the server's fault delay, slept as the file system's front would.
void EngineChannel::Delay(const sim::ServerEngine& engine) {
    const std::int64_t ms = engine.GetFaults().delayMs;
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::int64_t EngineChannel::ReadAt(std::int32_t handle, std::uint32_t offset, std::span<std::uint8_t> out,
                                   int& error) {
    OpenFile* f = Handle(handle);
    if (f == nullptr) {
        error = EBADF;
        return -1;
    }
    ++reads_;
    Delay(*f->server->engine);
    std::int64_t n = f->server->engine->Read(f->server->connection, offset, out);
    if (n < 0) {
        // The engine reports failure as a negated errno value; callers get the positive one
        // through error.
        error = static_cast<int>(-n);
        return -1;
    }
    return n;
}

std::int64_t EngineChannel::WriteAt(std::int32_t handle, std::uint32_t offset, std::span<const std::uint8_t> data,
                                    int& error) {
    OpenFile* f = Handle(handle);
    if (f == nullptr) {
        error = EBADF;
        return -1;
    }
    ++writes_;
    Delay(*f->server->engine);
    std::int64_t n = f->server->engine->Write(f->server->connection, offset, data);
    if (n < 0) {
        error = static_cast<int>(-n);
        return -1;
    }
    return n;
}

int EngineChannel::Close(std::int32_t handle) {
    OpenFile* f = Handle(handle);
    if (f == nullptr) return EBADF;
    // Slots are not reused, so an old handle cannot reach a file opened later.
    f->server = nullptr;
    return 0;
}

}  // namespace nimbrel::testing
