// The FUSE front: mounts the shares root and serves every server's system
// volume from a ShareBackend. Mount() returns once the kernel has the mount;
// requests are then served by libfuse worker threads until Unmount().
#pragma once

#include <filesystem>
#include <string>
#include <thread>

struct fuse;

namespace nimbrel::sim {

class ShareBackend;

// Size the protocol file reports: every 32-bit request code lies inside it.
constexpr std::uint64_t kProtocolFileSize = 0x100000000ULL;

class FuseFront {
public:
    explicit FuseFront(ShareBackend& backend);
    ~FuseFront();  // unmounts
    FuseFront(const FuseFront&) = delete;
    FuseFront& operator=(const FuseFront&) = delete;

    // Throws RaisedError (errno, "FUSE front", text) when the mount fails.
    void Mount(const std::filesystem::path& mountPoint);
    // Stops the workers and unmounts; safe to call twice or before Mount.
    void Unmount();
    bool Mounted() const { return fuse_ != nullptr; }

    ShareBackend& Backend() { return backend_; }

private:
    ShareBackend& backend_;
    std::filesystem::path mountPoint_;
    struct fuse* fuse_ = nullptr;
    std::thread loop_;
};

// Mount type the front shows in /proc/self/mountinfo.
constexpr const char* kFuseMountType = "fuse.nimbrel";

}  // namespace nimbrel::sim
