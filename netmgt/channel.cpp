/*
 * Opens and closes a server's protocol file and moves the bytes of its requests. Enable stores the
 * handle in the server's table record, and Disable closes and clears it. A request is normally a
 * NetMgt_SendInstruction followed by a NetMgt_ReadResult; g_lastWasWrite links the two, so that
 * the pause and the time limit apply before the pair and never inside it. All transfers go through
 * the backend Channel() picks at that moment. Failed transfers raise RaisedError, while Enable
 * catches such errors and returns a code.
 */
#include "netmgt/channel.h"

#include <cerrno>
#include <memory>

#include "common/error.h"
#include "common/long_action.h"
#include "common/slow_transfer.h"
#include "common/texts.h"
#include "common/trace.h"
#include "netmgt/file_backend.h"
#include "netmgt/share_channel_backend.h"
#include "platform/network_client.h"
#include "netmgt/request.h"
#include "netmgt/server_table.h"

namespace nimbrel {

namespace {

FileChannelBackend fileBackend;
// Not owned: whoever installs a backend must keep it alive until another one or nullptr replaces
// it.
ChannelBackend* installed = nullptr;

constexpr int kTextProtocolSource = 1848;
constexpr int kTextReadFailed = 1849;
constexpr int kTextSendFailed = 1850;

// Whether the last transfer was a write: its read belongs to the same request.
bool g_lastWasWrite = false;

constexpr int kSmbInitReads = 5;
constexpr std::uint32_t kSmbInitCode = 1;
constexpr std::size_t kSmbInitSize = 256;
// The run-time error a handle that does not fit 16 bits raises.
constexpr int kErrorOverflow = 6;

ServerStructureElement* Record(std::int16_t index) {
    // Index 0 is never a server. Testing for values below 1 first also keeps a negative index from
    // becoming a huge unsigned one.
    if (index < 1 || static_cast<std::size_t>(index) >= ServerStructure.size()) return nullptr;
    return &ServerStructure[static_cast<std::size_t>(index)];
}

[[noreturn]] void RaiseChannelError(int error, int textId, const std::string& description) {
    // A backend that failed without giving an error number is reported as EIO, so the raised error
    // is never zero.
    throw RaisedError(error != 0 ? error : EIO, LoadText(kTextProtocolSource),
                      LoadText(textId, {{"|1", description}}), ErrorSpace::System);
}

// Before a request begins (never between an instruction and its reply): the
// windows get their chance, and an action past its bound stops here, so every
// step it sent was also read back.
void BetweenRequests() {
    if (ActionPulse() == PulseResult::Overdue)
        throw RaisedError(ETIMEDOUT, LoadText(kTextProtocolSource), ActionOverdueText(), ErrorSpace::System);
}

}  // namespace

ChannelBackend& Channel() {
    // An installed backend wins over both the network client's shares and plain files.
    if (installed != nullptr) return *installed;
    // The channel follows the network client: one that reaches the shares itself carries the file too.
    if (platform::ShareFiles* files = platform::NetworkShareFiles()) {
        static platform::ShareFiles* wrapped = nullptr;
        static std::unique_ptr<ShareChannelBackend> shareBackend;
        // The wrapper is rebuilt only when the client hands out a different object. That destroys
        // the previous wrapper, so callers should ask Channel() each time and not keep the
        // reference.
        if (wrapped != files) {
            shareBackend = std::make_unique<ShareChannelBackend>(*files);
            wrapped = files;
        }
        return *shareBackend;
    }
    return fileBackend;
}

void SetChannelBackend(ChannelBackend* backend) { installed = backend; }

std::string ProtocolFilePath(const ServerStructureElement& server) {
    // Without a connection path, a server named FS1 gives \\FS1\SYS\$NETMGT$.QDX.
    if (!server.ConnectionPath.empty()) return server.ConnectionPath + "\\" + kProtocolFileName;
    return "\\\\" + server.ServerName + "\\SYS\\" + kProtocolFileName;
}

std::int16_t NetMgt_ServerProtocolEnable(std::int16_t& index) {
    ServerStructureElement* server = Record(index);
    if (server == nullptr) return kNotOpen;
    // Already open counts as success, so repeated calls don't open a second handle.
    if (server->ProtocolHandle >= 1) return 0;

    TracePush(kNetWFunc, "NetMgt_ServerProtocolEnable");
    std::int32_t handle = -1;
    int opened = 0;
    ErrorNumber error;
    try {
        handle = Channel().Open(ProtocolFilePath(*server), opened);
        error = ErrorNumber(opened, ErrorSpace::System);
        // The table stores the handle in 16 bits. A handle of 40000 exceeds 32767, so it becomes
        // an overflow error and is closed below instead of being cut to a wrong number.
        if (handle > INT16_MAX || handle < INT16_MIN) error = ErrorNumber(kErrorOverflow);
        else if (handle < 1 && opened == 0) error = ErrorNumber(EBADF, ErrorSpace::System);
        if (error.value == 0 && server->Protocol == kProtocolSmb) {
            // SMB servers get five reads whose contents are dropped. A read that fails raises
            // RaisedError, which the catch below turns into an ordinary failed open.
            std::uint8_t scratch[kSmbInitSize];
            for (int i = 0; i < kSmbInitReads; ++i) NetMgt_ReadResult(handle, kSmbInitCode, scratch, "initialize protocol");
        }
    } catch (const RaisedError& e) {
        error = e.Code();
    }
    if (error.value != 0) {
        // The table never learns this handle, so nobody else would close it.
        if (handle >= 1) Channel().Close(handle);
        LogError(error, "Could not open protocol file!");
        TracePop();
        return kNotOpen;
    }
    // Stored only after the opening and any initial reads have succeeded, so a record with a
    // handle is ready for use. The range check above makes the cast lossless.
    server->ProtocolHandle = static_cast<std::int16_t>(handle);
    LogLine("Protocol file openned");
    TracePop();
    return 0;
}

std::int32_t NetMgt_ServerProtocolDisable(std::int16_t& index) {
    ServerStructureElement* server = Record(index);
    // An unknown index and a closed server both count as done, so closing twice does no harm.
    if (server == nullptr || server->ProtocolHandle == 0) return 0;
    TracePush(kNetWFunc, "NetMgt_ServerProtocolDisable");
    int result = Channel().Close(server->ProtocolHandle);
    // Forgotten whatever the close answered.
    server->ProtocolHandle = 0;
    TracePop();
    return result;
}

std::int32_t NetMgt_ReadResult(std::int32_t handle, std::uint32_t code, std::span<std::uint8_t> buffer,
                               const std::string& description) {
    // A read straight after a successful write fetches its reply, and stopping there would leave
    // that reply unread. The flag is cleared before the transfer, so a further read counts as a
    // new request even if this one fails.
    if (!g_lastWasWrite) BetweenRequests();
    g_lastWasWrite = false;
    int error = 0;
    std::int64_t n = -1;
    RunTransfer([&] { n = Channel().ReadAt(handle, code, buffer, error); });
    // Only a negative count is an error. A short read is returned as its byte count, which the
    // caller has to check.
    if (n < 0) RaiseChannelError(error, kTextReadFailed, description);
    return static_cast<std::int32_t>(n);
}

std::int32_t NetMgt_SendInstruction(std::int32_t handle, std::uint32_t code, std::span<const std::uint8_t> buffer,
                                    const std::string& description) {
    BetweenRequests();
    int error = 0;
    std::int64_t n = -1;
    RunTransfer([&] {
        n = Channel().WriteAt(handle, code, buffer, error);
        // The flush belongs to the same transfer and is skipped after a failed write.
        if (n >= 0) Channel().Flush(handle);
    });
    // After a failed write there is no reply to wait for, so the next read is treated as the start
    // of a request.
    g_lastWasWrite = n >= 0;
    if (n < 0) RaiseChannelError(error, kTextSendFailed, description);
    return static_cast<std::int32_t>(n);
}

}  // namespace nimbrel
