// nimbrel-server as a client meets it: the built daemon started on a private
// shares root, the protocol file used through the real FUSE mount, faults
// injected over the control socket. The fixture always stops the daemon and
// unmounts, pass or fail; a watchdog kills a daemon that hangs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <future>
#include <sstream>
#include <fstream>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "server/daemon/control_commands.h"
#include "server/daemon/control_socket.h"
#include "tests/server/fuse_test_support.h"

extern char** environ;

namespace nimbrel::sim {
namespace {

using namespace nimbrel::sim::testing;
using namespace std::chrono_literals;

constexpr auto kWatchdog = 90s;

struct Daemon {
    pid_t pid = -1;
    std::string log;
};

Daemon Spawn(const std::vector<std::string>& args, const std::string& log) {
    std::vector<std::string> all{NIMBREL_SERVER_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Daemon d;
    d.log = log;
    if (posix_spawn(&d.pid, all[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) d.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return d;
}

// Exit status, or nothing when the process still runs after `limit`.
std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

class FuseSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = FuseUnavailableReason(); !why.empty()) GTEST_SKIP() << "FUSE not available: " << why;
        dir_ = MakeTempFolder("nimbrel-fuse-sys");
        ASSERT_FALSE(dir_.empty());
        root_ = dir_ + "/shares";
        control_ = dir_ + "/control.sock";
        watchdog_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!done_.wait_for(lock, kWatchdog, [this] { return finished_; })) {
                // A hung daemon would hold every file call on the mount; killing it ends them with ENOTCONN.
                if (daemon_.pid > 0) ::kill(daemon_.pid, SIGKILL);
                ADD_FAILURE() << "daemon hung; killed by the watchdog";
            }
        });
        StartDaemon();
    }

    void TearDown() override {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        if (watchdog_.joinable()) watchdog_.join();
        StopDaemon(SIGTERM);
        ForceUnmount(root_);
        RemoveTree(dir_);
    }

    // Processes of the test have no provider connection: they work as the
    // default user, whose password the daemon checks.
    void StartDaemon(const std::string& defaultPassword = "NIMBREL") {
        std::ofstream(dir_ + "/password") << defaultPassword << "\n";
        daemon_ = Spawn({"--shares", root_, "--control-socket", control_, "--no-datagrams", "--no-provider",
                         "--default-user", "SUPERVISOR", "--default-password-file", dir_ + "/password"},
                        dir_ + "/daemon.log");
        ASSERT_GT(daemon_.pid, 0) << "cannot start " << NIMBREL_SERVER_EXE;
        auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            if (auto status = WaitExit(daemon_.pid, 0ms)) {
                daemon_.pid = -1;
                FAIL() << "daemon ended with " << *status << ": " << ReadWholeFile(dir_ + "/daemon.log");
            }
            try {
                if (Control("ping") == "OK" && IsFuseMount(root_)) return;
            } catch (const RaisedError&) {
            }
            std::this_thread::sleep_for(50ms);
        }
        FAIL() << "daemon not ready in time: " << ReadWholeFile(dir_ + "/daemon.log");
    }

    // Returns the exit status, or nothing when the daemon was not running.
    std::optional<int> StopDaemon(int signal) {
        if (daemon_.pid <= 0) return std::nullopt;
        ::kill(daemon_.pid, signal);
        auto status = WaitExit(daemon_.pid, 10s);
        if (!status) {
            ::kill(daemon_.pid, SIGKILL);
            ::waitpid(daemon_.pid, nullptr, 0);
        }
        daemon_.pid = -1;
        return status;
    }

    std::string Control(const std::string& line) { return SendControlCommand(control_, line); }

    // The first server of the scenario and its version, from the control interface.
    std::pair<std::string, int> FirstServer() {
        auto lines = ControlCommands::SplitWords(Control("servers"));
        // "OK n servers NAME version=V ..."
        if (lines.size() < 5 || lines[0] != "OK") return {};
        return {lines[3], std::stoi(lines[4].substr(std::strlen("version=")))};
    }

    std::string ProtocolFile(const std::string& server) { return root_ + "/" + server + "/SYS/$NETMGT$.QDX"; }

    std::string dir_, root_, control_;
    Daemon daemon_;
    std::thread watchdog_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
};

TEST_F(FuseSystemTest, ProtocolFileAnswersQueriesAndInstructions) {
    auto [server, version] = FirstServer();
    ASSERT_FALSE(server.empty());
    int fd = ::open(ProtocolFile(server).c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0) << std::strerror(errno);

    // Query: server information, 194 bytes at 0x0400.
    Bytes info(194, 0xEE);
    ASSERT_EQ(::pread(fd, info.data(), info.size(), 0x0400), 194);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.data())), server);
    EXPECT_EQ(GetU16(info, 114), version);

    // Instruction with status: set the edit counter, then read the result area and the counter.
    Bytes set(10, 0);
    PutU32(set, 0, 0xB3DE);
    PutU32(set, 6, 0x01020304);
    ASSERT_EQ(::pwrite(fd, set.data(), set.size(), 0xB3DE), 10);
    ASSERT_EQ(::fsync(fd), 0);
    Bytes status(4, 0xEE), counter(4, 0);
    ASSERT_EQ(::pread(fd, status.data(), status.size(), 0x0800), 4);
    EXPECT_EQ(GetU32(status, 0), 0u);
    ASSERT_EQ(::pread(fd, counter.data(), counter.size(), 0x2000), 4);
    EXPECT_EQ(GetU32(counter, 0), 0x01020304u);
    ::close(fd);
}

TEST_F(FuseSystemTest, DefaultUserWithAWrongPasswordGetsNoConnection) {
    StopDaemon(SIGTERM);
    StartDaemon("WRONG");
    auto [server, version] = FirstServer();
    ASSERT_FALSE(server.empty());
    int fd = ::open(ProtocolFile(server).c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    Bytes info(194, 0);
    EXPECT_EQ(::pread(fd, info.data(), info.size(), 0x0400), -1);
    EXPECT_EQ(errno, EACCES);
    ::close(fd);
}

// The default user stands for the daemon's own Unix user only: a process of
// another user reaches the protocol file (the mount is allow_other under root)
// but gets EACCES, as without the option.
TEST_F(FuseSystemTest, DefaultUserServesNoOtherUnixUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    auto [server, version] = FirstServer();
    ASSERT_FALSE(server.empty());
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const std::string file = ProtocolFile(server);
    pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
        // Only system calls after the fork: other threads of the test may hold the allocator.
        int fd = ::open(file.c_str(), O_RDWR);
        if (fd < 0) ::_exit(3);
        std::uint8_t info[194];
        ssize_t n = ::pread(fd, info, sizeof info, 0x0400);
        ::_exit(n < 0 && errno == EACCES ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: served as the default user, 2: no setuid, 3: cannot open";

    int fd = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    Bytes info(194, 0);
    EXPECT_EQ(::pread(fd, info.data(), info.size(), 0x0400), 194) << "the daemon's own user still is";
    ::close(fd);
}

TEST_F(FuseSystemTest, ScreensFileAndRealFolders) {
    auto [server, version] = FirstServer();
    ASSERT_FALSE(server.empty());
    // On the ADMIN share, not on SYS.
    std::string screens = ReadWholeFile(root_ + "/" + server + "/ADMIN/SCREENS.TXT");
    struct stat onSys;
    EXPECT_NE(::stat((root_ + "/" + server + "/SYS/ADMIN").c_str(), &onSys), 0);
    EXPECT_NE(screens.find("[Screens]"), std::string::npos);
    EXPECT_NE(screens.find("Line1="), std::string::npos);

    std::string home = root_ + "/" + server + "/SYS/HOME/NEWUSER";
    std::filesystem::create_directories(home);
    struct stat st;
    ASSERT_EQ(::stat(home.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The folder is real: it lives in the hidden state folder under the shares root.
    StopDaemon(SIGTERM);
    EXPECT_TRUE(std::filesystem::is_directory(root_ + "/.state/" + server + "/HOME/NEWUSER"));
}

TEST_F(FuseSystemTest, FaultsAndConnectionsFromTheControlSocket) {
    auto [server, version] = FirstServer();
    ASSERT_FALSE(server.empty());
    int fd = ::open(ProtocolFile(server).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    Bytes buf(4, 0);

    EXPECT_EQ(Control("fault " + server + " read on").rfind("OK", 0), 0u);
    errno = 0;
    EXPECT_EQ(::pread(fd, buf.data(), buf.size(), 0x2000), -1);
    EXPECT_EQ(errno, EIO);
    Bytes set(10, 0);
    PutU32(set, 0, 0xB3DE);
    EXPECT_EQ(::pwrite(fd, set.data(), set.size(), 0xB3DE), 10);  // writes still go through

    EXPECT_EQ(Control("fault " + server + " write on").rfind("OK", 0), 0u);
    errno = 0;
    EXPECT_EQ(::pwrite(fd, set.data(), set.size(), 0xB3DE), -1);
    EXPECT_EQ(errno, EIO);

    EXPECT_EQ(Control("fault " + server + " vanish").rfind("OK", 0), 0u);
    struct stat st;
    errno = 0;
    EXPECT_NE(::stat((root_ + "/" + server).c_str(), &st), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(::pread(fd, buf.data(), buf.size(), 0x2000), -1);

    EXPECT_EQ(Control("fault " + server + " clear"), "OK read=off write=off delay=0 vanished=no");
    EXPECT_EQ(::stat((root_ + "/" + server).c_str(), &st), 0);
    EXPECT_EQ(::pread(fd, buf.data(), buf.size(), 0x2000), 4);
    ::close(fd);

    // Another workstation's connection comes and goes.
    std::string added = Control("connect " + server + " VISITOR 127.0.0.77 microsoft");
    ASSERT_EQ(added.rfind("OK ", 0), 0u) << added;
    std::string number = added.substr(3);
    EXPECT_NE(Control("sessions " + server).find("number=" + number + " user=VISITOR address=127.0.0.77 type=microsoft"),
              std::string::npos);
    EXPECT_EQ(Control("disconnect " + server + " " + number), "OK");
    EXPECT_EQ(Control("sessions " + server).find("VISITOR"), std::string::npos);
}

// Readers of a slow server wait in the mount's worker threads: they must not
// take every worker. The root and the other servers answer meanwhile, 'fault
// clear' releases the waiting readers at once, and a stop does not wait out the delay.
TEST_F(FuseSystemTest, DelayOfOneServerHoldsUpNoOtherAndEndsAtClearAndStop) {
    std::vector<std::string> names;
    std::istringstream lines(Control("servers"));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) names.push_back(line.substr(0, line.find(' ')));
    ASSERT_GE(names.size(), 2u);
    const std::string slow = names[0], other = names[1];
    ASSERT_EQ(Control("fault " + slow + " delay 60000").rfind("OK", 0), 0u);

    std::mutex m;
    std::condition_variable cv;
    int finished = 0, answered = 0, refused = 0;
    auto startReaders = [&](int count, std::vector<std::thread>& readers) {
        for (int i = 0; i < count; ++i) {
            readers.emplace_back([&, file = ProtocolFile(slow)] {
                int fd = ::open(file.c_str(), O_RDWR);
                Bytes info(194, 0);
                ssize_t n = fd < 0 ? -1 : ::pread(fd, info.data(), info.size(), 0x0400);
                int error = errno;
                if (fd >= 0) ::close(fd);
                std::lock_guard lock(m);
                ++finished;
                answered += n == 194;
                refused += n < 0 && error == EIO;
                cv.notify_all();
            });
        }
    };
    std::vector<std::thread> readers;
    startReaders(24, readers);

    auto elsewhere = std::async(std::launch::async, [&] {
        Bytes info(194, 0);
        int fd = ::open(ProtocolFile(other).c_str(), O_RDWR);
        bool ok = fd >= 0 && ::pread(fd, info.data(), info.size(), 0x0400) == 194;
        if (fd >= 0) ::close(fd);
        std::size_t listed = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(root_)) ++listed;
        return ok && listed >= names.size();
    });
    ASSERT_EQ(elsewhere.wait_for(30s), std::future_status::ready) << "the slow server held up the others";
    EXPECT_TRUE(elsewhere.get());

    EXPECT_EQ(Control("fault " + slow + " clear").rfind("OK", 0), 0u);
    {
        std::unique_lock lock(m);
        EXPECT_TRUE(cv.wait_for(lock, 30s, [&] { return finished == 24; })) << "readers still wait after the clear";
        EXPECT_GT(answered, 0);
        EXPECT_EQ(answered + refused, 24) << "a reader of the slow server failed otherwise than EIO";
    }
    for (auto& t : readers) t.join();
    readers.clear();

    // A stop cuts the waits short too.
    ASSERT_EQ(Control("fault " + slow + " delay 60000").rfind("OK", 0), 0u);
    finished = 0;
    startReaders(4, readers);
    auto stopped = StopDaemon(SIGTERM);
    EXPECT_EQ(stopped, std::optional<int>(0)) << "the daemon waited for the delay before it stopped";
    for (auto& t : readers) t.join();
}

TEST_F(FuseSystemTest, OneDaemonPerSharesRootAndCleanStops) {
    Daemon second = Spawn({"--shares", root_, "--control-socket", dir_ + "/second.sock", "--no-datagrams",
                           "--no-provider"},
                          dir_ + "/second.log");
    ASSERT_GT(second.pid, 0);
    auto status = WaitExit(second.pid, 10s);
    if (!status) {
        ::kill(second.pid, SIGKILL);
        ::waitpid(second.pid, nullptr, 0);
    }
    EXPECT_EQ(status, std::optional<int>(1));
    EXPECT_NE(ReadWholeFile(second.log).find("already serves"), std::string::npos) << ReadWholeFile(second.log);

    // A killed daemon leaves a dead mount; the next start clears it.
    StopDaemon(SIGKILL);
    StartDaemon();
    EXPECT_EQ(Control("ping"), "OK");

    // SIGTERM: clean exit, nothing left mounted.
    EXPECT_EQ(StopDaemon(SIGTERM), std::optional<int>(0));
    EXPECT_FALSE(IsFuseMount(root_));
}

}  // namespace
}  // namespace nimbrel::sim
