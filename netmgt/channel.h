// The protocol-file channel: opening and closing a server's $NETMGT$.QDX and
// the two transfers every request is built from.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace nimbrel {

// Where the bytes really go: the file backend (POSIX calls on the path the
// network layer resolves) or an in-process simulated server for tests.
// Errors are reported as errno values through `error`.
class ChannelBackend {
public:
    virtual ~ChannelBackend() = default;
    // Returns a handle >= 1, or -1 with error set.
    virtual std::int32_t Open(const std::string& path, int& error) = 0;
    // Returns the bytes transferred, or -1 with error set.
    virtual std::int64_t ReadAt(std::int32_t handle, std::uint32_t offset, std::span<std::uint8_t> out,
                                int& error) = 0;
    virtual std::int64_t WriteAt(std::int32_t handle, std::uint32_t offset,
                                 std::span<const std::uint8_t> data, int& error) = 0;
    virtual void Flush(std::int32_t handle) = 0;
    // Returns 0 or an errno.
    virtual int Close(std::int32_t handle) = 0;
};

ChannelBackend& Channel();
// Installs backend (not owned); nullptr restores the file backend.
void SetChannelBackend(ChannelBackend* backend);

constexpr const char* kProtocolFileName = "$NETMGT$.QDX";
constexpr std::uint32_t kResultArea = 0x0800;

struct ServerStructureElement;
// ConnectionPath & "\" & name, or "\\" & ServerName & "\SYS\" & name.
std::string ProtocolFilePath(const ServerStructureElement& server);

// Index by reference, as the callers pass it.
std::int16_t NetMgt_ServerProtocolEnable(std::int16_t& index);
std::int32_t NetMgt_ServerProtocolDisable(std::int16_t& index);

// Raise RaisedError(errno, text 1848, text 1849 / 1850 with the description).
std::int32_t NetMgt_ReadResult(std::int32_t handle, std::uint32_t code, std::span<std::uint8_t> buffer,
                               const std::string& description);
std::int32_t NetMgt_SendInstruction(std::int32_t handle, std::uint32_t code,
                                    std::span<const std::uint8_t> buffer, const std::string& description);

}  // namespace nimbrel
