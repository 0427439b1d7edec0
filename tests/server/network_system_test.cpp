// The network side of the built daemon as a workstation program meets it:
// connect through the provider socket, then use the protocol file through the
// real FUSE mount under that connection; the address echo on loopback. The
// daemon runs on a private shares root, free port and private sockets, and is
// always stopped and unmounted, pass or fail.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "common/error.h"
#include "datagram/format.h"
#include "platform/nwcalls_proto.h"
#include "server/daemon/control_socket.h"
#include "tests/server/fuse_test_support.h"
#include "tests/support/free_port.h"

// Handed to posix_spawn so that the daemon inherits the environment of the test.
extern char** environ;

namespace nimbrel::sim {
namespace {

using namespace nimbrel::sim::testing;
using namespace nimbrel::nwproto;
using namespace std::chrono_literals;

// The differences between the servers matter to the tests. ALPHA has a separate NetWare name,
// which names its folder in the mount, while control commands call it ALPHA. The SUPERVISOR
// passwords differ, so the one of ALPHA must fail on BETA. GUEST has an empty password, which
// suits the start-up login that names only server and user.
constexpr const char* kScenario = R"({
  "servers": [
    {"name": "ALPHA", "netWareName": "ALPHA_NW", "domain": "ENGINEERING", "protocols": ["NetWare", "Microsoft"],
     "ethernet": "00A0C9300001", "volumes": [{"number": 1, "name": "SYS", "type": "DOS"}],
     "users": [{"name": "SUPERVISOR", "password": "secret"}, {"name": "GUEST", "password": ""}]},
    {"name": "BETA", "domain": "SALES", "protocols": ["Microsoft"],
     "ethernet": "00A0C9300002", "volumes": [{"number": 1, "name": "SYS", "type": "DOS"}],
     "users": [{"name": "SUPERVISOR", "password": "beta"}]}
  ]
})";

using nimbrel::testing::FreeUdpPort;

// Each test gets its own daemon, folder and port. GoogleTest calls TearDown even when SetUp failed
// or skipped, so the initial values of the members (-1 or empty) tell it which steps were reached
// and what there is to undo.
class NetworkSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = FuseUnavailableReason(); !why.empty()) GTEST_SKIP() << "FUSE not available: " << why;
        dir_ = MakeTempFolder("nimbrel-network-sys");
        ASSERT_FALSE(dir_.empty());
        root_ = dir_ + "/shares";
        std::ofstream(dir_ + "/scenario.json") << kScenario;
        // Chosen before the start because the daemon takes it as an argument; the echo test later
        // uses the same port.
        port_ = FreeUdpPort();
        std::vector<std::string> args = {NIMBREL_SERVER_EXE, "--shares", root_, "--scenario", dir_ + "/scenario.json",
                                         "--control-socket", dir_ + "/control.sock", "--provider-socket",
                                         dir_ + "/provider.sock", "--udp-port", std::to_string(port_),
                                         "--no-default-session", "--netware-login", "ALPHA_NW:GUEST"};
        // The pointers lead into the strings of args, so args must stay unchanged until
        // posix_spawn has returned. The list ends with a null pointer, as exec requires.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ + "/daemon.log").c_str(), O_WRONLY | O_CREAT, 0644);
        // Must follow the open above: descriptor 2 becomes a copy of 1, which by then is the log,
        // so both outputs land in one file.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        ASSERT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);

        // Asks about every 50 ms for up to 20 s. Running out of time just ends the loop; the mount
        // check after it then fails with the log.
        for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                // The process has been reaped and its number may be reused, so TearDown must not
                // signal it.
                pid_ = -1;
                FAIL() << "daemon ended: " << ReadWholeFile(dir_ + "/daemon.log");
            }
            try {
                // Both conditions are needed, since an answer on the control socket does not prove
                // that the mount is up. An error raised by the command counts as not ready yet,
                // and the loop goes on.
                if (SendControlCommand(dir_ + "/control.sock", "ping") == "OK" && IsFuseMount(root_)) break;
            } catch (const RaisedError&) {
            }
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(IsFuseMount(root_)) << ReadWholeFile(dir_ + "/daemon.log");
        // SOCK_SEQPACKET keeps message boundaries, so one send is one whole request and one recv
        // one whole reply.
        provider_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        std::string path = dir_ + "/provider.sock";
        std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::connect(provider_, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0) << std::strerror(errno);
    }

    void TearDown() override {
        if (provider_ >= 0) ::close(provider_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // Waits at most 200 times 50 ms, about 10 s, and ends early once waitpid has collected
            // the process.
            for (int i = 0; i < 200 && ::waitpid(pid_, nullptr, WNOHANG) != pid_; ++i) std::this_thread::sleep_for(50ms);
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        // Before the removal, which would otherwise walk through the mounted shares.
        if (!root_.empty()) ForceUnmount(root_);
        if (!dir_.empty()) RemoveTree(dir_);
    }

    // Sends one request and returns the first 32-bit value of the reply, which is the result code
    // of the provider.
    std::uint32_t Provider(const Writer& request) {
        EXPECT_GT(::send(provider_, request.Data().data(), request.Data().size(), 0), 0);
        std::uint8_t reply[kMaxPacket];
        ssize_t n = ::recv(provider_, reply, sizeof reply, 0);
        // A failed recv gives -1 and so takes the same path as a reply too short for a code:
        // 0xFFFFFFFF, which matches none of the results the tests expect.
        return n >= 4 ? Reader({reply, static_cast<std::size_t>(n)}).U32() : 0xFFFFFFFF;
    }
    std::string Control(const std::string& line) { return SendControlCommand(dir_ + "/control.sock", line); }
    std::string ProtocolFile(const std::string& server) { return root_ + "/" + server + "/SYS/$NETMGT$.QDX"; }
    // errno of one read of the server-information query, 0 when it worked.
    int ReadInfo(int fd) {
        std::uint8_t info[194];
        return ::pread(fd, info, sizeof info, 0x0400) == static_cast<ssize_t>(sizeof info) ? 0 : errno;
    }

    std::string dir_, root_;
    pid_t pid_ = -1;
    int provider_ = -1;
    std::uint16_t port_ = 0;
};

TEST_F(NetworkSystemTest, ProtocolFileAccessFollowsTheProviderConnection) {
    // Opening works without a connection; the right is checked at the read. The same descriptor
    // therefore serves for the whole test and shows access coming and going.
    int fd = ::open(ProtocolFile("BETA").c_str(), O_RDWR);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(ReadInfo(fd), EACCES) << "no connection, no access";

    auto connect = [&](const std::string& remote, const std::string& user, const std::string& password) {
        // The connection is added under the process id of the test, the same process that then
        // reads through the mount.
        return Provider(Request(kAddConnection, ::getpid()).Text(remote).Text(user).Text(password));
    };
    // This is the SUPERVISOR password of ALPHA, so BETA has to refuse it.
    EXPECT_EQ(connect("\\\\BETA\\SYS", "SUPERVISOR", "secret"), kInvalidPassword);
    ASSERT_EQ(connect("\\\\BETA\\SYS", "SUPERVISOR", "beta"), kNoError);
    EXPECT_EQ(ReadInfo(fd), 0);
    std::string sessions = Control("sessions BETA");
    EXPECT_NE(sessions.find("user=SUPERVISOR address=127.0.0.1 type=microsoft"), std::string::npos) << sessions;

    // Open files keep the connection unless forced; then the open file finds no session.
    auto cancel = [&](bool force) {
        return Provider(Request(kCancelConnection, ::getpid()).Text("\\\\BETA\\SYS").U32(force ? 1 : 0));
    };
    // fd is still open on BETA, so the unforced cancel is refused and the connection stays for the
    // forced one.
    EXPECT_EQ(cancel(false), kOpenFiles);
    EXPECT_EQ(cancel(true), kNoError);
    EXPECT_EQ(ReadInfo(fd), EACCES);
    ::close(fd);

    // The workstation's start-up NetWare login opens ALPHA to every process.
    int alpha = ::open(ProtocolFile("ALPHA_NW").c_str(), O_RDWR);
    ASSERT_GE(alpha, 0);
    // No provider request was made for this server, so the access can come only from the
    // --netware-login argument.
    EXPECT_EQ(ReadInfo(alpha), 0);
    ::close(alpha);
    sessions = Control("sessions ALPHA");
    EXPECT_NE(sessions.find("user=GUEST address=127.0.0.1 type=netware"), std::string::npos) << sessions;
}

TEST_F(NetworkSystemTest, AddressEchoOnLoopback) {
    int listen = ::socket(AF_INET, SOCK_DGRAM, 0), send = ::socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    ::setsockopt(listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(send, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port_);
    ::inet_pton(AF_INET, "127.255.255.255", &sa.sin_addr);
    // Bound before the request goes out, so that no early reply is lost. The same loopback
    // broadcast address serves for listening and for sending.
    ASSERT_EQ(::bind(listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    Bytes request = datagram::EncodeAddressEchoRequest(31337);
    ASSERT_EQ(::sendto(send, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa),
              static_cast<ssize_t>(request.size()));
    int replies = 0;
    // Ends at the second reply or after 3 s. The poll waits 200 ms at most, so the time limit is
    // looked at even when nothing arrives.
    for (auto end = std::chrono::steady_clock::now() + 3s; replies < 2 && std::chrono::steady_clock::now() < end;) {
        pollfd p{listen, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        std::uint8_t buffer[128];
        ssize_t n = ::recv(listen, buffer, sizeof buffer, 0);
        // A failed recv becomes an empty packet, which does not pass as a reply.
        auto reply = datagram::DecodeAddressEchoReply({buffer, static_cast<std::size_t>(n > 0 ? n : 0)});
        // The request is broadcast to the port this socket listens on, so it can turn up here as
        // well and must not be counted.
        if (!reply || reply->header.direction != datagram::kDirectionReply) continue;
        // The number sent comes back in the reply and ties it to this request.
        EXPECT_EQ(reply->requestNumber, 31337u);
        EXPECT_EQ(datagram::IpAddressText(reply->address), "127.0.0.1");
        ++replies;
    }
    EXPECT_EQ(replies, 2) << "both servers answer";
    ::close(listen);
    ::close(send);
}

}  // namespace
}  // namespace nimbrel::sim
