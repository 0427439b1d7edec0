/*
 * Serves the share interface from simulated server engines in this process. AddServer records an
 * engine with its open session and folder descriptor, and later calls find that record through
 * Get. The key is the engine's main name, so a name typed by a user goes through FindServer first.
 */
#include "tests/netmgt/system_share_backend.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

namespace nimbrel::testing {

EngineShareBackend::EngineShareBackend(std::string stateFolder) : stateFolder_(std::move(stateFolder)) {}

// The engines are borrowed, yet their sessions are closed here, so each engine must outlive this
// backend.
EngineShareBackend::~EngineShareBackend() {
    for (Server& s : servers_) {
        s.engine->CloseSession(s.connection);
        if (s.folder >= 0) ::close(s.folder);
    }
}

void EngineShareBackend::AddServer(sim::ServerEngine& engine, const std::string& userName) {
    std::string folder = stateFolder_ + "/" + engine.Name();
    ::mkdir(folder.c_str(), 0755);
    for (const std::string& d : engine.SysDirectories()) ::mkdir((folder + "/" + d).c_str(), 0755);
    // A failed open leaves -1 in the record, which VolumeDirectory later reports as -EIO.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::uint32_t connection = engine.OpenSession(userName, "127.0.0.1", sim::kSessionNetWare);
    servers_.push_back({&engine, connection, fd});
}

EngineShareBackend::Server* EngineShareBackend::Get(const std::string& key) {
    for (Server& s : servers_)
        if (s.engine->Name() == key) return &s;
    return nullptr;
}

std::vector<std::string> EngineShareBackend::ServerNames() {
    // The set sorts the names and drops repeats, so an engine whose names are equal is listed
    // once.
    std::set<std::string> names;
    for (Server& s : servers_)
        for (const std::string& n : {s.engine->Name(), s.engine->NetWareName(), s.engine->MicrosoftName()})
            if (!n.empty()) names.insert(n);
    return {names.begin(), names.end()};
}

std::optional<std::string> EngineShareBackend::FindServer(std::string_view name) {
    std::string wanted(name);
    for (Server& s : servers_) {
        // A vanished engine is passed over here only: ServerNames still lists it and Get still
        // reaches it by its key.
        if (s.engine->GetFaults().vanished) continue;
        for (const std::string& n : {s.engine->Name(), s.engine->NetWareName(), s.engine->MicrosoftName()})
            if (!n.empty() && strcasecmp(n.c_str(), wanted.c_str()) == 0) return s.engine->Name();
    }
    return std::nullopt;
}

std::int64_t EngineShareBackend::ReadProtocol(const std::string& server, pid_t, std::uint64_t offset,
                                              std::span<std::uint8_t> out) {
    Server* s = Get(server);
    if (s == nullptr) return -ENOENT;
    // Counted once the server is known but before the engine answers, so a refused read counts and
    // an unknown server does not.
    ++accesses_;
    return s->engine->Read(s->connection, offset, out);
}

std::int64_t EngineShareBackend::WriteProtocol(const std::string& server, pid_t, std::uint64_t offset,
                                               std::span<const std::uint8_t> data) {
    Server* s = Get(server);
    if (s == nullptr) return -ENOENT;
    ++accesses_;
    return s->engine->Write(s->connection, offset, data);
}

std::vector<std::string> EngineShareBackend::ServerFiles(const std::string& server) {
    std::vector<std::string> paths;
    if (Server* s = Get(server))
        for (const sim::ShareFile& f : s->engine->ShareFiles()) paths.push_back(f.path);
    return paths;
}

std::optional<std::string> EngineShareBackend::ServerFileContent(const std::string& server, const std::string& path) {
    Server* s = Get(server);
    if (s == nullptr) return std::nullopt;
    return s->engine->ShareFileContent(path);
}

int EngineShareBackend::VolumeDirectory(const std::string& server) {
    Server* s = Get(server);
    if (s == nullptr) return -ENOENT;
    // The descriptor stays with the backend and is closed by the destructor, so callers must not
    // close it.
    return s->folder >= 0 ? s->folder : -EIO;
}

}  // namespace nimbrel::testing
