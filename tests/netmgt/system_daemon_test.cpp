// The catalogue against nimbrel-server itself: the daemon started on a private
// shares root with a scenario of its own, reached through its FUSE mount with
// the real file backend, and always stopped and unmounted afterwards.
#include <gtest/gtest.h>

#ifdef NIMBREL_SERVER_EXE

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "common/error.h"
#include "common/texts.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/connection_requests.h"
#include "netmgt/server_requests.h"
#include "netmgt/server_table.h"
#include "netmgt/volume_requests.h"
#include "tests/common/temp_dir.h"

namespace nimbrel::testing {
namespace {

// The include expands inside the braces, so texts.inc may hold nothing but initialisers for
// TextEntry.
const TextEntry kTexts[] = {
#include "netmgt/texts.inc"
};

// Thirteen volumes (two pages), a workstation of GUEST using DISC3.
const char* kScenario = R"({"servers": [{
  "name": "ALPHA", "netWareName": "ALPHA_NW", "version": 4103, "maxUsers": 20,
  "ethernet": "00A0C9770001",
  "volumes": [
    {"number": 1, "name": "SYS", "type": "DOS"},
    {"number": 2, "name": "DISC2"}, {"number": 3, "name": "DISC3"}, {"number": 4, "name": "DISC4"},
    {"number": 5, "name": "DISC5"}, {"number": 6, "name": "DISC6"}, {"number": 7, "name": "DISC7"},
    {"number": 8, "name": "DISC8"}, {"number": 9, "name": "DISC9"}, {"number": 10, "name": "DISC10"},
    {"number": 11, "name": "DISC11"}, {"number": 12, "name": "DISC12"}, {"number": 13, "name": "DISC13"}],
  "users": [{"name": "GUEST"}],
  "connections": [{"number": 9, "user": "GUEST", "address": "127.0.0.44", "volumes": ["DISC3"]}]
}]})";

// Each test gets its own daemon, shares root and control socket below dir, so no server state
// carries over. Start and Stop share pid: above 0 while there is a child to stop, -1 otherwise.
class DaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp before Start, but googletest still calls TearDown; pid is then -1
        // and no process is signalled.
        if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "/dev/fuse is not usable here";
        shares = dir.Path() + "/shares";
        socket = dir.Path() + "/control.sock";
        std::filesystem::create_directories(shares);
        dir.Write("scenario.json", kScenario);
        // A fatal failure in Start returns from Start alone. SetUp runs on to its end, then
        // googletest leaves out the test body and calls TearDown.
        Start();
        ::setenv("NIMBREL_CONFIG_DIR", dir.Path().c_str(), 1);
        ::setenv("NIMBREL_SHARES_ROOT", shares.c_str(), 1);
        // Null selects the file backend, so the requests travel through the mount to the daemon.
        SetChannelBackend(nullptr);
        ResetTraceForTests();
        ResetServerTableForTests();
        ClearTextTablesForTests();
        InstallTextTable(kTexts);
        NetMgt_Init_ServerStructureElement(1, "ALPHA", kProtocolSmb, true);
        ServerCount = 1;
    }
    void TearDown() override {
        // The protocol file lies on the daemon's mount, so it is closed while the daemon can still
        // answer; Stop comes after that.
        NetMgt_ServerProtocolDisable(server);
        ResetServerTableForTests();
        Stop();
        ::unsetenv("NIMBREL_SHARES_ROOT");
        ::unsetenv("NIMBREL_CONFIG_DIR");
    }

    void Start() {
        std::string log = dir.File("daemon.log");
        pid = ::fork();
        // The child sends both output streams to daemon.log, which the failure messages below
        // quote. It gets to _exit(127) if execl fails, and leaves that way so that the test
        // program's exit handlers do not run twice.
        if (pid == 0) {
            FILE* out = std::freopen(log.c_str(), "w", stdout);
            (void)out;
            ::dup2(::fileno(stdout), 2);
            ::execl(NIMBREL_SERVER_EXE, NIMBREL_SERVER_EXE, "--shares", shares.c_str(), "--scenario",
                    dir.File("scenario.json").c_str(), "--state", dir.File("state").c_str(), "--control-socket",
                    socket.c_str(), "--no-datagrams", "--no-provider", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        // Up when the protocol file shows through the mount.
        std::string file = shares + "/ALPHA/SYS/$NETMGT$.QDX";
        struct stat st;
        // 200 rounds of 100 ms give the daemon 20 s; the loop ends early once stat finds the file.
        for (int i = 0; i < 200 && ::stat(file.c_str(), &st) != 0; ++i) {
            int status = 0;
            // WNOHANG gives 0 while the child runs and its pid once it has ended. That also reaps
            // it, so pid is cleared to keep Stop from signalling a number the system may have
            // given away again.
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                FAIL() << "nimbrel-server ended: " << dir.Read("daemon.log");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << "no mount after 20 s: " << dir.Read("daemon.log");
    }

    void Stop() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            // Allows about 10 s for an orderly end after SIGTERM.
            for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // If the loop has already reaped the child, this call returns -1 rather than 0, so
            // SIGKILL goes to a daemon that is still running and to no other process.
            if (::waitpid(pid, &status, WNOHANG) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
            }
            pid = -1;
        }
        // A daemon that died must not leave a mount that wedges the folder.
        ::umount2(shares.c_str(), MNT_DETACH);
    }

    // Runs the server executable as a client of the control socket and returns what it prints,
    // error output included, or an empty string if popen fails. The shell splits command at its
    // blanks: "messages ALPHA 9" arrives as three arguments.
    std::string Control(const std::string& command) {
        std::string cmd = std::string(NIMBREL_SERVER_EXE) + " --control '" + socket + "' " + command + " 2>&1";
        std::string answer;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, p)) answer += buf;
            ::pclose(p);
        }
        return answer;
    }

    TempDir dir;
    std::string shares, socket;
    pid_t pid = -1;
    std::int16_t server = 1;
};

TEST_F(DaemonTest, CatalogueThroughTheDaemonsShare) {
    ASSERT_EQ(NetMgt_ServerProtocolEnable(server), 0);
    // Success is -1 here, while Enable answers 0. The data itself arrives in the global
    // LastServerInformation.
    EXPECT_EQ(NetMgtGetServerInfo(server, ServerStructure[1].ProtocolHandle), -1);
    EXPECT_EQ(LastServerInformation.Name, "ALPHA");
    EXPECT_EQ(LastServerInformation.NetWareName, "ALPHA_NW");
    EXPECT_EQ(LastServerInformation.MountedVolumes, 13);

    std::set<std::string> names;
    std::int16_t first = 0;
    int pages = 0;
    // MoreFlag is the start of the next page and ends the loop at 0. The limit of 10 pages keeps a
    // flag that never clears from hanging the test, and the set counts a volume once even if two
    // pages repeat it.
    do {
        VolumeListPage page;
        NetMgtGetVolumesInfo(server, first, page);
        ++pages;
        for (const auto& v : page.Volumes)
            if (!IsEmptySlot(v)) names.insert(VolumeNameText(v));
        first = page.MoreFlag;
    } while (first > 0 && pages < 10);
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(names.size(), 13u);

    // The colon is dropped and the name put in capitals: "jazz:" comes back as "JAZZ".
    std::string name = "jazz:", back;
    EXPECT_EQ(NetMgt_VolumeRenameAndCheck(server, 4, name, back), 0);
    EXPECT_EQ(back, "JAZZ");
    // Written in small letters on purpose: the clash with DISC2 must be found whatever the case,
    // and is answered with 100.
    std::string refused = "disc2";  // another volume has that name
    EXPECT_EQ(NetMgt_VolumeRenameAndCheck(server, 5, refused, back), 100);

    EXPECT_EQ(NetMgtGetVolumeUsersNo(server, 3), 1);
    ConnectionRecord user;
    NetMgtGetVolumeUsersInfo(server, 3, 1, user);
    EXPECT_EQ(user.ConnectionNumber, 9);

    // The message goes out through the protocol file and is looked up through the control socket,
    // a path that does not involve the client code under test.
    std::int16_t guest = 9;
    EXPECT_EQ(NetMgtSendMessage(server, guest, "Hello from the console"), 0);
    EXPECT_NE(Control("messages ALPHA 9").find("Hello from the console"), std::string::npos);
    EXPECT_TRUE(TraceStack().empty());
}

TEST_F(DaemonTest, ServerVanishingMidSessionRaisesTheChannelError) {
    ASSERT_EQ(NetMgt_ServerProtocolEnable(server), 0);
    // The fault is set after the protocol was enabled, so the request fails on a handle that is
    // already open.
    ASSERT_NE(Control("fault ALPHA vanish").find("OK"), std::string::npos);
    try {
        NetMgtGetServerEventCount(server);
        FAIL() << "no error raised";
    } catch (const RaisedError& e) {
        EXPECT_NE(e.Number(), 0);
        EXPECT_EQ(e.Source(), "Remote Management Protocol");
        EXPECT_EQ(e.Description(), "Protocol error occured while trying to read result for 'get event counter' .");
    }
    // The raised error leaves one entry on the trace stack, where a run without errors leaves
    // none.
    EXPECT_EQ(TraceStack().size(), 1u);
    // Disable must clear the handle even though the server no longer answers.
    NetMgt_ServerProtocolDisable(server);
    EXPECT_EQ(ServerStructure[1].ProtocolHandle, 0);
    EXPECT_EQ(NetMgtGetServerEventCount(server), 0);  // closed: nothing sent
}

}  // namespace
}  // namespace nimbrel::testing

#endif  // NIMBREL_SERVER_EXE
