// The provider path against another local user: a socket someone else bound
// first gets nothing, and the fallback folders are never someone else's.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/error.h"
#include "platform/nwcalls_proto.h"
#include "platform/private_folder.h"
#include "platform/provider_client.h"

namespace nimbrel::platform {
namespace {

namespace fs = std::filesystem;
// The refusal test below looks for "uid 65534" in the error text, so the two have to change
// together.
constexpr uid_t kNobody = 65534;

class ProviderPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/nimbrel-peer-test-XXXXXX";
        // mkdtemp fills in the X characters in place, which is why the pattern is a writable array
        // and not a literal.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    // remove_all deletes a symbolic link itself and does not follow it, so the link back to this
    // folder made by one test does no harm.
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_;
};

// A listener of another user (as a squatter on the /tmp fallback would be):
// the client hangs up before sending the request with the password in it.
TEST_F(ProviderPeerTest, ASocketOfAnotherUserGetsNoRequest) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    // mkdtemp creates the folder with mode 0700; without this the child could not bind its socket
    // there once it has become the other user.
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    const std::string path = dir_ + "/provider.sock";
    // The ready pipe tells the parent that the socket is listening; the report pipe brings back
    // how many bytes the child received.
    int ready[2], report[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(report), 0);
    // The child leaves through _exit only, so it does not run the exit handlers it inherited from
    // the test process.
    pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first, because after giving up root the process may no longer
        // change it. Exit codes 2 and 3 tell a failed change of user from a failed bind or listen.
        if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0) ::_exit(2);
        int listener = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        // The structure starts zeroed and one byte less than the field is copied, so the path
        // stays terminated.
        std::strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listener, 4) != 0) ::_exit(3);
        [[maybe_unused]] auto w = ::write(ready[1], "r", 1);
        int fd = ::accept(listener, nullptr, nullptr);
        char buffer[4096];
        // Whatever the client sends comes before its hang-up.
        ssize_t total = 0;
        // Counts bytes until recv returns 0 for the hang-up or fails, so the total is complete
        // before it is reported.
        for (;;) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            total += n;
            std::uint8_t answer[4] = {0, 0, 0, 0};
            ::send(fd, answer, sizeof answer, MSG_NOSIGNAL);
        }
        w = ::write(report[1], &total, sizeof total);
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child has bound and is listening; otherwise the client could try to connect
    // before the socket exists.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    // A complete request with operation, process id, path, user and password, so that anything
    // sent too early would show in the child's count.
    nwproto::Writer request;
    request.U16(nwproto::kAddConnection).U32(static_cast<std::uint32_t>(::getpid()));
    request.Text("\\\\AURORA\\SYS").Text("SUPERVISOR").Text("the password");
    Bytes reply;
    EXPECT_EQ(ProviderExchange(path, request.Data(), reply, 5000), EACCES);
    EXPECT_TRUE(reply.empty());
    ssize_t received = -1;
    // Waits for the child's total, which is written only after the connection has ended. Starting
    // from -1 keeps a failed read from looking like zero bytes received.
    EXPECT_EQ(::read(report[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
    EXPECT_EQ(received, 0) << "the other user's socket received the request";
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], report[0], report[1]}) ::close(fd);
}

TEST_F(ProviderPeerTest, PrivateFolderIsMadeOwnerOnly) {
    const std::string folder = dir_ + "/runtime";
    EnsurePrivateFolder(folder);
    struct stat st{};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // st_mode also carries the file type, so only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // One of ours left open to others is closed again.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    // The second call meets an existing folder of the same user, which is repaired and not
    // refused.
    EnsurePrivateFolder(folder);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ProviderPeerTest, FolderOfAnotherUserOrALinkIsRefused) {
    const std::string link = dir_ + "/link";
    // The link leads to a real folder of the same user, so neither owner nor target can explain
    // the refusal: the link itself has to be noticed.
    ASSERT_EQ(::symlink(dir_.c_str(), link.c_str()), 0);
    try {
        EnsurePrivateFolder(link);
        ADD_FAILURE() << "a link was taken for the folder";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number(), ENOTDIR);
        EXPECT_NE(e.Description().find(link), std::string::npos) << e.Description();
    }
    // Placed after the link check, so that part still runs without root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    const std::string theirs = dir_ + "/theirs";
    ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
    // Mode 0777 makes a wrong order visible: if permissions were tightened before the owner was
    // checked, the final stat would show 0700.
    ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
    ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
    try {
        EnsurePrivateFolder(theirs);
        ADD_FAILURE() << "another user's folder was used";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number(), EACCES);
        EXPECT_NE(e.Description().find("uid 65534"), std::string::npos) << e.Description();
    }
    struct stat st{};
    ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777u) << "their folder was changed";
}

TEST(ProviderSocketPath, FallbackLiesInAFolderOfItsOwn) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* explicitPath = std::getenv(nwproto::kSocketEnvironment);
    // Copies are taken because the pointers from getenv may become invalid once the environment
    // changes. Afterwards the pointers serve only to tell a variable that was unset from one that
    // was empty.
    std::string savedRuntime = runtime ? runtime : "", savedExplicit = explicitPath ? explicitPath : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv(nwproto::kSocketEnvironment);
    // The user id is part of the folder name, so the fallbacks of two users do not collide in
    // /tmp.
    EXPECT_EQ(nwproto::DefaultSocketPath(), "/tmp/nimbrel-provider-" + std::to_string(::getuid()) + "/provider.sock");
    EXPECT_EQ(UserRuntimeFolder("nimbrel-server"), "/tmp/nimbrel-server-" + std::to_string(::getuid()));
    if (runtime) ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    if (explicitPath) ::setenv(nwproto::kSocketEnvironment, savedExplicit.c_str(), 1);
}

}  // namespace
}  // namespace nimbrel::platform
