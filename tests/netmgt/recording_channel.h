// Test stand-in for the protocol file: records every Open, ReadAt, WriteAt,
// Flush and Close with its code, size and bytes, and answers reads from
// replies queued per request code. Installs itself as the channel backend
// for its lifetime.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "netmgt/channel.h"

namespace nimbrel::testing {

enum class Op { Open, Read, Write, Flush, Close };

struct Transfer {
    Op op;
    std::int32_t handle = 0;
    std::uint32_t code = 0;    // file offset of a read or write
    std::size_t size = 0;      // bytes asked for (read) or handed over (write)
    Bytes bytes;               // bytes written, or bytes answered to a read
    std::string path;          // Open only
    int error = 0;             // errno the call failed with, 0 when it succeeded
};

class RecordingChannel : public ChannelBackend {
public:
    RecordingChannel();            // installs itself
    ~RecordingChannel() override;  // restores the file backend

    // The next read at code answers these bytes: a reply shorter than the
    // read is a short read (the rest of the caller's buffer is untouched).
    void QueueReply(std::uint32_t code, Bytes reply);
    // The next read at code fails with errno err.
    void QueueReadFailure(std::uint32_t code, int err);
    // Answered to every read at code once its queue is empty.
    void SetStandingReply(std::uint32_t code, Bytes reply);
    // The next write at code fails with errno err.
    void QueueWriteFailure(std::uint32_t code, int err);
    // From now on every read and write fails with err: the server vanished.
    void Vanish(int err) { vanished_ = err; }
    void FailOpen(int err) { openError_ = err; }
    void SetNextHandle(std::int32_t handle) { nextHandle_ = handle; }
    void SetCloseResult(int err) { closeResult_ = err; }

    // A read at a code with no queued or standing reply answers this many
    // zero bytes (the full size when nullopt).
    void SetUnqueuedReadSize(std::optional<std::size_t> n) { unqueuedSize_ = n; }

    const std::vector<Transfer>& Transfers() const { return log_; }
    // Only the reads and writes, in order.
    std::vector<Transfer> Io() const;
    std::vector<Transfer> Writes() const;
    std::vector<Transfer> Reads() const;
    void ClearLog() { log_.clear(); }
    // Replies still queued (a test can check that every one was consumed).
    std::size_t PendingReplies() const;
    bool IsOpen(std::int32_t handle) const;

    std::int32_t Open(const std::string& path, int& error) override;
    std::int64_t ReadAt(std::int32_t handle, std::uint32_t offset, std::span<std::uint8_t> out,
                        int& error) override;
    std::int64_t WriteAt(std::int32_t handle, std::uint32_t offset, std::span<const std::uint8_t> data,
                         int& error) override;
    void Flush(std::int32_t handle) override;
    int Close(std::int32_t handle) override;

private:
    struct Reply {
        Bytes bytes;
        int error = 0;
    };
    std::map<std::uint32_t, std::deque<Reply>> replies_;
    std::map<std::uint32_t, Bytes> standing_;
    std::map<std::uint32_t, std::deque<int>> writeFailures_;
    std::vector<Transfer> log_;
    std::vector<std::int32_t> open_;
    std::optional<std::size_t> unqueuedSize_;
    std::int32_t nextHandle_ = 1;
    int vanished_ = 0;
    int openError_ = 0;
    int closeResult_ = 0;
};

// Builds a reply of n zero bytes for a test to fill with PutU16 / PutU32.
inline Bytes ZeroReply(std::size_t n) { return Bytes(n, 0); }

}  // namespace nimbrel::testing
