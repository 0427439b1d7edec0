// What the FUSE front asks of the simulated servers. The front knows paths,
// handles and errno; everything a server decides stays behind this interface,
// so the same front serves the engine and a bare backend for measurements.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel::sim {

// Called from several FUSE threads at once: implementations do their own locking.
class ShareBackend {
public:
    virtual ~ShareBackend() = default;

    // Names listed at the shares root (a server reachable under two names lists both).
    virtual std::vector<std::string> ServerNames() = 0;
    // The key of the server reachable as `name` (any case), or nothing when
    // no such server is reachable now (unknown or vanished).
    virtual std::optional<std::string> FindServer(std::string_view name) = 0;

    // One read or write of the protocol file by the thread `caller`
    // (a thread id as the kernel reports it). Bytes transferred, or -errno.
    virtual std::int64_t ReadProtocol(const std::string& server, pid_t caller, std::uint64_t offset,
                                      std::span<std::uint8_t> out) = 0;
    virtual std::int64_t WriteProtocol(const std::string& server, pid_t caller, std::uint64_t offset,
                                       std::span<const std::uint8_t> data) = 0;

    // Files the server itself produces on its system volume (ADMIN/SCREENS.TXT,
    // a swap test's output): paths relative to the volume, '/'-separated. They
    // are laid read-only over the real folder and read afresh at every read.
    virtual std::vector<std::string> ServerFiles(const std::string& server) = 0;
    virtual std::optional<std::string> ServerFileContent(const std::string& server, const std::string& path) = 0;

    // A directory descriptor of the real folder behind the server's system
    // volume (owned by the backend, valid while it lives), or -errno.
    virtual int VolumeDirectory(const std::string& server) = 0;
};

}  // namespace nimbrel::sim
