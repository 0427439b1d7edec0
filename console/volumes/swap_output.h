// Following the swap test's output file on the server's share: each poll
// reads only what the server wrote since the last one, also after the file
// started again from its beginning.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace nimbrel::console {

// Read access to the output file, replaceable by tests (and counted by the
// benchmark).
class OutputFile {
public:
    virtual ~OutputFile() = default;
    // Opens the file for reading, shared; false when it cannot be opened.
    virtual bool Open(const std::string& path) = 0;
    virtual std::int64_t Length() = 0;
    // Up to `count` bytes from the 0-based offset; fewer at the end of the file.
    virtual std::string ReadAt(std::int64_t offset, std::int64_t count) = 0;
    virtual void Close() = 0;
};
std::unique_ptr<OutputFile> MakeLocalOutputFile();

// The text box keeps at most this many characters, the newest.
constexpr std::size_t kTestOutputLimit = 32000;
// Quiet polls after a stop request that end the polling.
constexpr int kQuietPollsToEnd = 4;

struct SwapPoll {
    std::string newText;     // to append to the output box
    bool failed = false;     // the file could not be read this time
    bool finished = false;   // polling ends (after a stop, the output came to rest)
};

class SwapOutputFollower {
public:
    explicit SwapOutputFollower(OutputFile& file) : file_(file) {}

    // A new test: everything read before is forgotten.
    void Start(std::string path);
    void RequestStop() { stopRequested_ = true; }
    bool StopRequested() const { return stopRequested_; }
    const std::string& Path() const { return path_; }
    std::int64_t ReadPosition() const { return readPosition_; }  // 1-based; 0 = none yet
    std::int64_t BytesRead() const { return bytesRead_; }

    // One poll given the server's output position p (write position + 1).
    SwapPoll Poll(std::int32_t serverPosition);

private:
    OutputFile& file_;
    std::string path_;
    std::int64_t readPosition_ = 0;
    std::int64_t lastPolledPosition_ = 0;
    bool stopRequested_ = false;
    int quietPolls_ = 0;
    std::int64_t bytesRead_ = 0;
};

// The output box after appending: at most kTestOutputLimit characters, the
// oldest dropped first.
std::string AppendLimited(std::string box, const std::string& more);

}  // namespace nimbrel::console
