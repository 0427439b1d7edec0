// One SMB session of the workstation: a libsmbclient context for one server
// and one user, its tree connects and its open files. Calls on a session are
// serialized (a context is not safe to share between threads) and bounded by
// the configured time.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/network_client.h"

struct _SMBCCTX;
struct _SMBCFILE;

namespace nimbrel::platform {

struct SmbEndpoint {
    std::string host;  // a name or an address as written
    int port = 445;
    bool operator==(const SmbEndpoint&) const = default;
};

// "HOST" or "HOST:PORT"; nullopt for an empty host or a port outside 1..65535.
std::optional<SmbEndpoint> ParseSmbEndpoint(const std::string& text, int defaultPort);
// Where the server is reached: its entry in SmbServers, else the name itself
// ("NAME", "NAME:PORT" or an address).
std::optional<SmbEndpoint> SmbEndpointFor(const std::string& server, const NetworkConfiguration& configuration);

// A password kept in locked memory (never swapped out) and wiped when it goes.
class Secret {
public:
    explicit Secret(const std::string& text);
    ~Secret();
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    const char* Text() const { return data_.data(); }

private:
    std::vector<char> data_;
};

class SmbSession {
public:
    // `address`: the endpoint's host already resolved to a numeric address,
    // so that the library never looks a name up itself (no broadcasts).
    SmbSession(const NetworkConfiguration& configuration, std::string server, std::string address, int port,
               std::string user, const std::string& password);
    ~SmbSession();
    SmbSession(const SmbSession&) = delete;
    SmbSession& operator=(const SmbSession&) = delete;

    const std::string& Server() const { return server_; }
    const std::string& User() const { return user_; }

    // Logs in over IPC$: 0 or an errno.
    int Login();
    // Connects the share: 0 or an errno.
    int Connect(const std::string& share);

    // `path` inside the share, '\' or '/' separated.
    _SMBCFILE* Open(const std::string& share, const std::string& path, int flags, int& error);
    std::int64_t ReadAt(_SMBCFILE* file, std::uint64_t offset, std::span<std::uint8_t> out, int& error);
    std::int64_t WriteAt(_SMBCFILE* file, std::uint64_t offset, std::span<const std::uint8_t> data, int& error);
    std::int64_t Size(_SMBCFILE* file, int& error);
    int Close(_SMBCFILE* file);
    // 0, EEXIST or an errno.
    int MakeFolder(const std::string& share, const std::string& path);

    // The auth callback's way back to the session.
    void FillCredentials(char* workgroup, int workgroupSize, char* user, int userSize, char* password,
                         int passwordSize) const;

private:
    std::string Url(const std::string& share, const std::string& path) const;

    std::string server_, address_, user_, domain_;
    Secret password_;
    int port_ = 445;
    int timeoutMs_ = 5000;
    std::mutex mutex_;
    _SMBCCTX* context_ = nullptr;
};

// The numeric address of `host` (IPv4 first); nullopt with `error` set when
// it cannot be resolved.
std::optional<std::string> ResolveSmbHost(const std::string& host, int& error);

// A TCP connection to the endpoint within timeoutMs: 0 or an errno
// (ECONNREFUSED, ETIMEDOUT ...), so that an absent server is told apart from
// a refused login.
int ProbeSmbServer(const std::string& address, int port, int timeoutMs);

}  // namespace nimbrel::platform
