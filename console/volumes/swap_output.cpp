/*
 * Reads the growing output of a swap test piece by piece and keeps the newest part of it for
 * display. The follower opens the file at each poll that has something to look at, reads from its
 * remembered position up to the one the server reports, and closes it again. The file class
 * beneath it works either through a share client's handle or through a local descriptor, chosen
 * anew at each open. Start must come before the first poll, since a follower without a path
 * returns an empty result.
 */
#include "console/volumes/swap_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/network_client.h"
#include "platform/share_files.h"
#include "platform/unc_path.h"

namespace nimbrel::console {

namespace {

class LocalOutputFile : public OutputFile {
public:
    ~LocalOutputFile() override { Close(); }
    bool Open(const std::string& path) override {
        // Must run before files_ is replaced below: a handle can only be closed through the client
        // that gave it out.
        Close();
        int error = 0;
        // A network client that reaches the shares itself reads the file there.
        files_ = path.rfind("\\\\", 0) == 0 ? platform::NetworkShareFiles() : nullptr;
        if (files_) {
            handle_ = files_->Open(path, false, false, error);
            return handle_ >= 1;
        }
        const auto local = path.rfind("\\\\", 0) == 0 ? platform::ResolveNetworkPath(path, error) : path;
        if (!local) return false;
        fd_ = ::open(local->c_str(), O_RDONLY | O_CLOEXEC);
        return fd_ >= 0;
    }
    std::int64_t Length() override {
        int error = 0;
        if (files_) return handle_ >= 1 ? std::max<std::int64_t>(files_->Size(handle_, error), 0) : 0;
        struct stat st {};
        return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? st.st_size : 0;
    }
    // Both routes loop because one read may bring fewer bytes than asked. They stop at the end of
    // the file or on an error and return what arrived until then, possibly an empty string.
    std::string ReadAt(std::int64_t offset, std::int64_t count) override {
        std::string out;
        if (files_) return ReadShare(offset, count);
        if (fd_ < 0 || count <= 0 || offset < 0) return out;
        out.resize(static_cast<std::size_t>(count));
        std::size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::pread(fd_, out.data() + got, out.size() - got, offset + static_cast<off_t>(got));
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        out.resize(got);
        return out;
    }
    void Close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (files_ && handle_ >= 1) files_->Close(handle_);
        handle_ = -1;
    }

private:
    std::string ReadShare(std::int64_t offset, std::int64_t count) {
        std::string out;
        if (handle_ < 1 || count <= 0 || offset < 0) return out;
        out.resize(static_cast<std::size_t>(count));
        std::size_t got = 0;
        int error = 0;
        while (got < out.size()) {
            std::span<std::uint8_t> rest(reinterpret_cast<std::uint8_t*>(out.data()) + got, out.size() - got);
            const std::int64_t n = files_->ReadAt(handle_, static_cast<std::uint64_t>(offset) + got, rest, error);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        out.resize(got);
        return out;
    }

    int fd_ = -1;
    platform::ShareFiles* files_ = nullptr;
    std::int32_t handle_ = -1;
};

}  // namespace

std::unique_ptr<OutputFile> MakeLocalOutputFile() { return std::make_unique<LocalOutputFile>(); }

std::string AppendLimited(std::string box, const std::string& more) {
    if (more.size() >= kTestOutputLimit) return more.substr(more.size() - kTestOutputLimit);
    // Cuts just enough off the front: a box of 31990 characters and 20 new ones lose the oldest 10
    // and end at 32000.
    if (box.size() + more.size() > kTestOutputLimit) box.erase(0, box.size() + more.size() - kTestOutputLimit);
    return box + more;
}

void SwapOutputFollower::Start(std::string path) {
    path_ = std::move(path);
    readPosition_ = 0;
    lastPolledPosition_ = 0;
    stopRequested_ = false;
    quietPolls_ = 0;
    bytesRead_ = 0;
}

SwapPoll SwapOutputFollower::Poll(std::int32_t serverPosition) {
    SwapPoll poll;
    const std::int64_t p = serverPosition;
    if (path_.empty()) return poll;
    if (readPosition_ == 0 && p <= 1) {
        // Nothing written yet; a stop still has to come to rest.
        if (stopRequested_ && ++quietPolls_ >= kQuietPollsToEnd) poll.finished = true;
        return poll;
    }
    if (!file_.Open(path_)) {
        poll.failed = true;  // the next poll tries again from the same place
        return poll;
    }
    // Positions are 1-based and offsets 0-based, hence the r - 1 in the reads below. Before the
    // first read the file is taken from its beginning.
    const std::int64_t r = readPosition_ > 0 ? readPosition_ : 1;
    if (r != p) {
        const std::int64_t length = file_.Length();
        if (p > r) {
            // With r = 101 and p = 151 this reads 50 bytes from offset 100.
            poll.newText = file_.ReadAt(r - 1, p - r);
        } else if (length >= r - 1) {
            // The server went on at the file's beginning: its end, then its start.
            poll.newText = file_.ReadAt(r - 1, length - r + 1);
            poll.newText += file_.ReadAt(0, p - 1);
        }
        // Else the file was cut below what was read: follow it from its new end.
        bytesRead_ += static_cast<std::int64_t>(poll.newText.size());
    }
    file_.Close();
    // Only polls that find the server's position unchanged are counted. A failed open returned
    // earlier and does not count as quiet.
    if (stopRequested_ && p == lastPolledPosition_) {
        if (++quietPolls_ >= kQuietPollsToEnd) {
            poll.finished = true;
            readPosition_ = 0;
            stopRequested_ = false;
            quietPolls_ = 0;
            lastPolledPosition_ = 0;
            return poll;
        }
    }
    lastPolledPosition_ = p;
    readPosition_ = p;
    return poll;
}

}  // namespace nimbrel::console
