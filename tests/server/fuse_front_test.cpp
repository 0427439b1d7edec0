// The FUSE front on its own, mounted in-process over a backend without engine.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "server/fuse/fuse_front.h"
#include "server/fuse/static_backend.h"
#include "server/fuse/volume_store.h"
#include "tests/server/fuse_test_support.h"

namespace nimbrel::sim {
namespace {

using namespace nimbrel::sim::testing;

// A protocol code is simply the file offset of a read or write, so this is the offset at which the
// backend below fails.
constexpr std::uint64_t kFailingCode = 0xDE00;

// The bare backend plus failures at one code, to show errno reaching the client.
class FailingBackend : public StaticShareBackend {
public:
    using StaticShareBackend::StaticShareBackend;
    // An error is returned as a negative errno, and the base class isn't called for it. Reads and
    // writes fail with different numbers, so a test can tell that each reached the client by its
    // own path.
    std::int64_t ReadProtocol(const std::string& s, pid_t c, std::uint64_t off, std::span<std::uint8_t> out) override {
        return off == kFailingCode ? -EIO : StaticShareBackend::ReadProtocol(s, c, off, out);
    }
    std::int64_t WriteProtocol(const std::string& s, pid_t c, std::uint64_t off,
                               std::span<const std::uint8_t> data) override {
        return off == kFailingCode ? -ENOSPC : StaticShareBackend::WriteProtocol(s, c, off, data);
    }
};

// The front works on a reference to the backend, so the backend is declared first: members are
// destroyed in reverse order, and the front goes before the object it uses.
class FuseFrontTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp before anything is created, so the folders' names stay empty and
        // both pointers null.
        if (auto why = FuseUnavailableReason(); !why.empty()) GTEST_SKIP() << "FUSE not available: " << why;
        // Two separate folders: the file system is mounted on root_, while ordinary files written
        // through it end up in state_.
        root_ = MakeTempFolder("nimbrel-fuse-root");
        state_ = MakeTempFolder("nimbrel-fuse-state");
        ASSERT_FALSE(root_.empty());
        ASSERT_FALSE(state_.empty());
        backend_ = std::make_unique<FailingBackend>(
            std::vector<std::string>{"ALPHA", "ALPHA_NW", "BETA"}, OpenStateDirectory(state_),
            std::map<std::string, std::string>{{"ADMIN/SCREENS.TXT", "[Screens]\nLine1=Insert disc %u%r\n"}});
        front_ = std::make_unique<FuseFront>(*backend_);
        front_->Mount(root_);
    }
    void TearDown() override {
        // TearDown also runs after a skip or a failed check in SetUp, when there may be no front
        // yet.
        if (front_) front_->Unmount();
        // The mount has to be gone before the tree is removed, or the removal would walk into the
        // mounted servers instead of the empty folder below them.
        ForceUnmount(root_);
        RemoveTree(root_);
        RemoveTree(state_);
    }
    std::string At(const std::string& rel) const { return root_ + "/" + rel; }

    std::string root_, state_;
    std::unique_ptr<FailingBackend> backend_;
    std::unique_ptr<FuseFront> front_;
};

// A set makes the comparison independent of the order in which entries arrive. A folder that can't
// be opened gives an empty set, just like one without entries.
std::set<std::string> List(const std::string& path) {
    std::set<std::string> names;
    DIR* d = ::opendir(path.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    ::closedir(d);
    return names;
}

// The protocol lives on repeated reads and writes of the same offset, which a cache would normally
// swallow. The backend's counters show that each call got through.
TEST_F(FuseFrontTest, EveryProtocolReadAndWriteReachesTheBackend) {
    int fd = ::open(At("ALPHA/SYS/$NETMGT$.QDX").c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    std::vector<std::uint8_t> record(10, 0x5A);
    // The same ten bytes at the same offset three times, so a layer that merges or drops equal
    // writes would leave the count below three.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(::pwrite(fd, record.data(), record.size(), 0xB3DE), 10);
    EXPECT_EQ(backend_->Writes(), 3u);  // the same bytes again are not absorbed by a cache

    std::vector<std::uint8_t> reply(194);
    for (int i = 0; i < 2; ++i) {
        // Clearing the buffer keeps the bytes of the first read from passing for those of the
        // second. The first and last byte are compared, so a shifted or cut reply shows.
        std::fill(reply.begin(), reply.end(), 0);
        ASSERT_EQ(::pread(fd, reply.data(), reply.size(), 0x0400), 194);
        EXPECT_EQ(reply[0], StaticShareBackend::PatternAt(0x0400, 0));
        EXPECT_EQ(reply[193], StaticShareBackend::PatternAt(0x0400, 193));
    }
    EXPECT_EQ(backend_->Reads(), 2u);  // the second read is not served from the page cache
    // The kernel reports the calling thread; sessions are found from it.
    EXPECT_EQ(backend_->LastCaller(), ::gettid());
    ::close(fd);
}

TEST_F(FuseFrontTest, BackendErrorsReachTheClientAsErrno) {
    int fd = ::open(At("ALPHA/SYS/$NETMGT$.QDX").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    std::uint8_t buf[16] = {};
    // errno is only set by a failure and keeps its old value otherwise, so it is cleared before
    // each call whose error is checked.
    errno = 0;
    EXPECT_EQ(::pread(fd, buf, sizeof buf, kFailingCode), -1);
    EXPECT_EQ(errno, EIO);
    errno = 0;
    EXPECT_EQ(::pwrite(fd, buf, sizeof buf, kFailingCode), -1);
    EXPECT_EQ(errno, ENOSPC);
    // The handle stays usable after a failure.
    EXPECT_EQ(::pread(fd, buf, sizeof buf, 0x0800), 16);
    ::close(fd);
}

// Every server shows the same two folders, SYS and ADMIN. Only the listing of BETA is checked,
// while ALPHA serves for the lookups and the refused changes.
TEST_F(FuseFrontTest, LayoutServerNamesAndServerFiles) {
    EXPECT_EQ(List(root_), (std::set<std::string>{"ALPHA", "ALPHA_NW", "BETA"}));
    EXPECT_EQ(List(At("BETA")), (std::set<std::string>{"SYS", "ADMIN"}));
    // The screens file lies on the ADMIN share, not in a folder of SYS.
    EXPECT_EQ(List(At("BETA/SYS")), (std::set<std::string>{"$NETMGT$.QDX"}));
    EXPECT_EQ(List(At("BETA/ADMIN")), (std::set<std::string>{"SCREENS.TXT"}));

    // Names the servers define match in any case.
    struct stat st;
    EXPECT_EQ(::stat(At("alpha/sys/$netmgt$.qdx").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadWholeFile(At("Alpha/admin/screens.txt")), "[Screens]\nLine1=Insert disc %u%r\n");
    errno = 0;
    // ADMIN stands beside SYS, so the same file must not be found by a path through SYS.
    EXPECT_NE(::stat(At("ALPHA/SYS/ADMIN/SCREENS.TXT").c_str(), &st), 0);
    EXPECT_EQ(errno, ENOENT);

    // Unknown servers and volumes are absent; server files and folders cannot be changed.
    errno = 0;
    EXPECT_NE(::stat(At("GAMMA/SYS").c_str(), &st), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_NE(::stat(At("ALPHA/VOL1").c_str(), &st), 0);
    errno = 0;
    // Opening for writing is already refused, before any byte is written. The same goes for new
    // files and folders on the ADMIN share.
    EXPECT_LT(::open(At("ALPHA/ADMIN/SCREENS.TXT").c_str(), O_WRONLY), 0);
    EXPECT_EQ(errno, EACCES);
    errno = 0;
    EXPECT_LT(::open(At("ALPHA/ADMIN/NEW.TXT").c_str(), O_WRONLY | O_CREAT, 0644), 0);
    EXPECT_EQ(errno, EACCES);
    errno = 0;
    EXPECT_NE(::mkdir(At("ALPHA/ADMIN/SUB").c_str(), 0755), 0);
    EXPECT_EQ(errno, EACCES);
    errno = 0;
    EXPECT_NE(::unlink(At("ALPHA/SYS/$NETMGT$.QDX").c_str()), 0);
    EXPECT_EQ(errno, EACCES);
    EXPECT_NE(::unlink(At("ALPHA/ADMIN/SCREENS.TXT").c_str()), 0);
    EXPECT_NE(::rmdir(At("ALPHA/ADMIN").c_str()), 0);
    // The top level holds the configured servers and nothing else, so a client can't make a new
    // one there.
    EXPECT_NE(::mkdir(At("DELTA").c_str(), 0755), 0);
}

TEST_F(FuseFrontTest, ServerFilesAreReadAfreshWhileTheyGrow) {
    const std::string path = At("ALPHA/SYS/TEST/SWAP.LOG");
    // A name under TEST appears below SYS, unlike the ADMIN name given in SetUp, which appears on
    // the share of that name.
    backend_->SetServerFile("TEST/SWAP.LOG", "pass 1\n");
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    char buf[64] = {};
    // The buffer holds 64 bytes but the text only 7, so the read must come back short. After the
    // change the same call gives 14, which a size remembered from the open would cut to 7.
    ASSERT_EQ(::pread(fd, buf, sizeof buf, 0), 7);
    backend_->SetServerFile("TEST/SWAP.LOG", "pass 1\npass 2\n");
    // Same handle, no reopen: the new text is there, not a cached copy.
    ASSERT_EQ(::pread(fd, buf, sizeof buf, 0), 14);
    EXPECT_EQ(std::string(buf, 14), "pass 1\npass 2\n");
    ::close(fd);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The size reported by stat must follow the new text too, since programs use it to decide how
    // much to read.
    EXPECT_EQ(st.st_size, 14);
    EXPECT_NE(::unlink(path.c_str()), 0);
    EXPECT_NE(::rmdir(At("ALPHA/SYS/TEST").c_str()), 0);
}

// Paths on SYS that aren't server files go to the disk, where the folder SYS itself drops out:
// ALPHA/SYS/HOME becomes ALPHA/HOME under the state folder.
TEST_F(FuseFrontTest, EverythingElseIsARealFolderPerServer) {
    ASSERT_EQ(::mkdir(At("ALPHA/SYS/HOME").c_str(), 0755), 0) << std::strerror(errno);
    ASSERT_EQ(::mkdir(At("ALPHA/SYS/HOME/JOE").c_str(), 0755), 0);
    int fd = ::open(At("ALPHA/SYS/HOME/JOE/NOTE.TXT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "hello", 5), 5);
    ::close(fd);
    ASSERT_EQ(::rename(At("ALPHA/SYS/HOME/JOE/NOTE.TXT").c_str(), At("ALPHA/SYS/HOME/JOE/MEMO.TXT").c_str()), 0);

    // Kept in the server's own folder under the state folder, not on another server.
    EXPECT_EQ(ReadWholeFile(state_ + "/ALPHA/HOME/JOE/MEMO.TXT"), "hello");
    EXPECT_EQ(List(At("ALPHA/SYS/HOME/JOE")), (std::set<std::string>{"MEMO.TXT"}));
    // Each server has its own tree, so HOME made on ALPHA must not show on BETA.
    EXPECT_TRUE(List(At("BETA/SYS/HOME")).empty());
    errno = 0;
    // A rename across servers answers EXDEV, as between two disks. Tools such as mv take that as
    // the sign to copy and delete instead.
    EXPECT_NE(::rename(At("ALPHA/SYS/HOME/JOE/MEMO.TXT").c_str(), At("BETA/SYS/MEMO.TXT").c_str()), 0);
    EXPECT_EQ(errno, EXDEV);

    // The file goes first, because rmdir only takes an empty folder. The last check looks at the
    // state folder, so the removal must have reached the disk.
    EXPECT_EQ(::unlink(At("ALPHA/SYS/HOME/JOE/MEMO.TXT").c_str()), 0);
    EXPECT_EQ(::rmdir(At("ALPHA/SYS/HOME/JOE").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(state_ + "/ALPHA/HOME/JOE"));
}

TEST_F(FuseFrontTest, UnmountLeavesNothingMounted) {
    ASSERT_TRUE(IsFuseMount(root_));
    // TearDown calls Unmount once more after the two calls here, so repeated calls have to be
    // accepted in every test that unmounts early.
    front_->Unmount();
    EXPECT_FALSE(IsFuseMount(root_));
    front_->Unmount();  // twice is harmless
}

}  // namespace
}  // namespace nimbrel::sim
