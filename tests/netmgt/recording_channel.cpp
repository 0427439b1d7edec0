/*
 * Answers channel calls from scripted data and logs them, failures included, so a test can check
 * both the results and the traffic. ReadAt and WriteAt settle the error first (vanished server,
 * then a handle that is not open) and consume a queued item for the code after that. Open hands
 * out the handles this check relies on and Close withdraws them. Queues are kept per code, so
 * queuing order matters among items of the same code and not between codes.
 */
#include "tests/netmgt/recording_channel.h"

#include <algorithm>
#include <cerrno>

namespace nimbrel::testing {

RecordingChannel::RecordingChannel() { SetChannelBackend(this); }
RecordingChannel::~RecordingChannel() { SetChannelBackend(nullptr); }

void RecordingChannel::QueueReply(std::uint32_t code, Bytes reply) {
    replies_[code].push_back({std::move(reply), 0});
}

// Goes into the same queue as the replies, so good and failing reads at one code come out in the
// order they were queued.
void RecordingChannel::QueueReadFailure(std::uint32_t code, int err) {
    replies_[code].push_back({{}, err});
}

void RecordingChannel::SetStandingReply(std::uint32_t code, Bytes reply) {
    standing_[code] = std::move(reply);
}

void RecordingChannel::QueueWriteFailure(std::uint32_t code, int err) {
    writeFailures_[code].push_back(err);
}

std::vector<Transfer> RecordingChannel::Io() const {
    std::vector<Transfer> out;
    for (const auto& t : log_)
        if (t.op == Op::Read || t.op == Op::Write) out.push_back(t);
    return out;
}

std::vector<Transfer> RecordingChannel::Writes() const {
    std::vector<Transfer> out;
    for (const auto& t : log_)
        if (t.op == Op::Write) out.push_back(t);
    return out;
}

std::vector<Transfer> RecordingChannel::Reads() const {
    std::vector<Transfer> out;
    for (const auto& t : log_)
        if (t.op == Op::Read) out.push_back(t);
    return out;
}

// Queued read failures count as well; standing replies and queued write failures do not.
std::size_t RecordingChannel::PendingReplies() const {
    std::size_t n = 0;
    for (const auto& [code, q] : replies_) n += q.size();
    return n;
}

bool RecordingChannel::IsOpen(std::int32_t handle) const {
    return std::find(open_.begin(), open_.end(), handle) != open_.end();
}

std::int32_t RecordingChannel::Open(const std::string& path, int& error) {
    Transfer t{Op::Open};
    t.path = path;
    // A refused open uses up no handle number and is logged with handle 0.
    if (openError_ != 0) {
        error = t.error = openError_;
        log_.push_back(t);
        return -1;
    }
    t.handle = nextHandle_++;
    open_.push_back(t.handle);
    log_.push_back(t);
    return t.handle;
}

std::int64_t RecordingChannel::ReadAt(std::int32_t handle, std::uint32_t offset, std::span<std::uint8_t> out,
                                      int& error) {
    Transfer t{Op::Read, handle, offset, out.size()};
    // The vanished error wins over EBADF. With either one the queues stay untouched, so a reply
    // meant for this read is still pending afterwards.
    int err = vanished_ ? vanished_ : (IsOpen(handle) ? 0 : EBADF);
    Bytes answer;
    if (err == 0) {
        auto q = replies_.find(offset);
        if (q != replies_.end() && !q->second.empty()) {
            Reply r = std::move(q->second.front());
            q->second.pop_front();
            err = r.error;
            answer = std::move(r.bytes);
        } else if (auto s = standing_.find(offset); s != standing_.end()) {
            answer = s->second;
        } else {
            answer.assign(unqueuedSize_.value_or(out.size()), 0);
        }
    }
    if (err != 0) {
        error = t.error = err;
        log_.push_back(t);
        return -1;
    }
    // A 6-byte reply to a 10-byte read returns 6 and leaves the last four bytes alone; a 12-byte
    // reply returns 10 and the other two are lost, as the reply has already left its queue.
    std::size_t n = std::min(answer.size(), out.size());
    std::copy_n(answer.begin(), n, out.begin());
    t.bytes.assign(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(n));
    log_.push_back(t);
    return static_cast<std::int64_t>(n);
}

std::int64_t RecordingChannel::WriteAt(std::int32_t handle, std::uint32_t offset,
                                       std::span<const std::uint8_t> data, int& error) {
    // The bytes are copied before the outcome is known, so a failed write still shows in the log
    // what was attempted.
    Transfer t{Op::Write, handle, offset, data.size(), Bytes(data.begin(), data.end())};
    int err = vanished_ ? vanished_ : (IsOpen(handle) ? 0 : EBADF);
    if (err == 0) {
        auto q = writeFailures_.find(offset);
        if (q != writeFailures_.end() && !q->second.empty()) {
            err = q->second.front();
            q->second.pop_front();
        }
    }
    if (err != 0) {
        error = t.error = err;
        log_.push_back(t);
        return -1;
    }
    log_.push_back(t);
    return static_cast<std::int64_t>(data.size());
}

void RecordingChannel::Flush(std::int32_t handle) { log_.push_back(Transfer{Op::Flush, handle}); }

int RecordingChannel::Close(std::int32_t handle) {
    Transfer t{Op::Close, handle};
    // The handle is withdrawn even when closeResult_ reports an error, so later reads and writes
    // on it get EBADF.
    open_.erase(std::remove(open_.begin(), open_.end(), handle), open_.end());
    t.error = closeResult_;
    log_.push_back(t);
    return closeResult_;
}

}  // namespace nimbrel::testing
