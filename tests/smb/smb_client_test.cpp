// The smb network client against real smbd processes on loopback: the
// Windows answers of connecting and cancelling, the user behind a session,
// the protocol file read and written through the session as that session's
// own user, and a server that dies and comes back.
#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <memory>
#include <regex>
#include <thread>

#include "netmgt/channel.h"
#include "netmgt/server_requests.h"
#include "netmgt/server_table.h"
#include "platform/network_client.h"
#include "platform/share_files.h"
#include "tests/smb/smb_server.h"
#include "tests/support/free_port.h"

namespace nimbrel::testing {
namespace {

using namespace nimbrel::platform;

// Generous: the first session of a freshly started smbd on a loaded machine is slow.
constexpr int kTimeoutMs = 5000;
// MARY's connection from this workstation (the scenario has one of hers from elsewhere).
constexpr const char* kMaryOverSmb = "user=MARY address=127\\.0\\.0\\.1 type=microsoft";

class SmbClientTest : public SmbServerTest {
protected:
    void TearDown() override {
        SetNetworkClient(nullptr);
        SmbServerTest::TearDown();
    }

    // A client of its own per test: sessions never leak from one case into the next.
    std::unique_ptr<NetworkClient> Client() {
        NetworkConfiguration c;
        c.client = "smb";
        // GHOST: a loopback port nobody listens on.
        c.smbServers = ParseSmbServers(server->ServersSetting() + ",GHOST=127.0.0.1:" + std::to_string(FreeUdpPort()));
        c.smbTimeoutMs = kTimeoutMs;
        return MakeSmbNetworkClient(c);
    }

    // Waits (bounded) until the simulator's sessions of AURORA match or no longer match.
    bool SessionsShow(const std::string& pattern, bool present) {
        for (int i = 0; i < 100; ++i) {
            if (std::regex_search(server->Sessions("AURORA"), std::regex(pattern)) == present) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

struct ConnectCase {
    const char* name;
    const char* remote;
    const char* user;
    const char* password;
    std::uint32_t answer;
};

TEST_F(SmbClientTest, ConnectingAnswersTheWindowsCodes) {
    const ConnectCase cases[] = {
        {"right password", "\\\\AURORA\\SYS", "SUPERVISOR", kSupervisorPassword, kNetOk},
        {"right password, IPC$", "\\\\AURORA\\IPC$", "SUPERVISOR", kSupervisorPassword, kNetOk},
        {"user names in any case", "\\\\aurora\\sys", "mary", kMaryPassword, kNetOk},
        {"wrong password", "\\\\AURORA\\SYS", "SUPERVISOR", "WRONG", kNetInvalidPassword},
        {"wrong password, IPC$", "\\\\AURORA\\IPC$", "SUPERVISOR", "WRONG", kNetInvalidPassword},
        {"unknown user", "\\\\AURORA\\SYS", "NOBODY", "X", kNetInvalidPassword},
        {"a user the server does not let in", "\\\\BOREAS\\SYS", "MARY", kMaryPassword, kNetInvalidPassword},
        {"unknown share", "\\\\AURORA\\NOSUCH", "SUPERVISOR", kSupervisorPassword, kNetBadNetName},
        {"server without share", "\\\\AURORA", "SUPERVISOR", kSupervisorPassword, kNetBadNetName},
        {"NetWare form", "AURORA\\SYS", "SUPERVISOR", kSupervisorPassword, kNetBadNetName},
        {"nothing listens", "\\\\GHOST\\SYS", "SUPERVISOR", kSupervisorPassword, kNetBadNetPath},
    };
    for (const auto& c : cases) {
        auto client = Client();
        EXPECT_EQ(client->AddConnection(c.remote, c.user, c.password), c.answer) << c.name;
    }
}

TEST_F(SmbClientTest, FailedConnectLeavesItsReasonAsExtendedError) {
    auto client = Client();
    ASSERT_EQ(client->AddConnection("\\\\GHOST\\SYS", "SUPERVISOR", kSupervisorPassword), kNetBadNetPath);
    std::uint32_t code = 0;
    std::string description, provider;
    ASSERT_EQ(client->GetLastError(code, description, provider), kNetOk);
    EXPECT_EQ(code, kNetBadNetPath);
    EXPECT_NE(description.find("GHOST"), std::string::npos) << description;
    EXPECT_EQ(description.find(kSupervisorPassword), std::string::npos);
}

TEST_F(SmbClientTest, ASecondUserOnTheSameServerIsRefusedAndTheFirstKeepsIt) {
    auto client = Client();
    ASSERT_EQ(client->AddConnection("\\\\AURORA\\IPC$", "MARY", kMaryPassword), kNetOk);
    EXPECT_EQ(client->AddConnection("\\\\AURORA\\SYS", "SUPERVISOR", kSupervisorPassword), kNetSessionCredentialConflict);
    // The same user connects more shares on the session; another server is free.
    EXPECT_EQ(client->AddConnection("\\\\AURORA\\SYS", "MARY", kMaryPassword), kNetOk);
    EXPECT_EQ(client->AddConnection("\\\\BOREAS\\SYS", "SUPERVISOR", kSupervisorPassword), kNetOk);
    std::string user;
    ASSERT_EQ(client->GetUser("\\\\AURORA\\SYS", 64, user), kNetOk);
    EXPECT_EQ(user, "MARY");
    ASSERT_EQ(client->GetUser("BOREAS", 64, user), kNetOk);
    EXPECT_EQ(user, "SUPERVISOR");
    EXPECT_EQ(client->GetUser("\\\\AURORA", 4, user), kNetMoreData);
    EXPECT_EQ(client->GetUser("\\\\DORADO", 64, user), kNetNotConnected);
}

TEST_F(SmbClientTest, TheProtocolFileAnswersAsTheSessionsOwnUser) {
    auto client = Client();
    SetNetworkClient(client.get());
    ASSERT_EQ(client->AddConnection("\\\\AURORA\\SYS", "MARY", kMaryPassword), kNetOk);
    ResetServerTableForTests();
    NetMgt_Init_ServerStructureElement(1, "AURORA", kProtocolSmb, true);
    ServerCount = 1;
    std::int16_t index = 1;
    ASSERT_EQ(NetMgt_ServerProtocolEnable(index), 0);
    // Two requests in a row each get their own answer: nothing is cached between write and read.
    ASSERT_EQ(NetMgtGetServerInfo(1, static_cast<std::int16_t>(ServerStructure[1].ProtocolHandle)), -1);
    EXPECT_EQ(LastServerInformation.Name, "AURORA");
    const std::int16_t users = LastServerInformation.ConnectedUsers;
    std::string status;
    EXPECT_GT(NetMgtGetStatusLine(1, status), 0);
    EXPECT_FALSE(status.empty());
    // The simulator saw this SMB session as MARY's own connection from this workstation.
    EXPECT_TRUE(SessionsShow(kMaryOverSmb, true)) << server->Sessions("AURORA");
    EXPECT_GE(users, 3);
    NetMgt_ServerProtocolDisable(index);
}

TEST_F(SmbClientTest, CancellingEndsTheSessionUnlessFilesAreOpen) {
    auto client = Client();
    ASSERT_EQ(client->AddConnection("\\\\AURORA\\SYS", "MARY", kMaryPassword), kNetOk);
    int error = 0;
    const std::int32_t file = client->Files()->Open("\\\\AURORA\\SYS\\$NETMGT$.QDX", true, true, error);
    ASSERT_GE(file, 1) << error;
    std::vector<std::uint8_t> reply(4);
    ASSERT_EQ(client->Files()->ReadAt(file, 0x0800, reply, error), 4);  // the connection is made
    ASSERT_TRUE(SessionsShow(kMaryOverSmb, true));

    EXPECT_EQ(client->CancelConnection("\\\\AURORA\\SYS", true, false), kNetOpenFiles);
    std::string user;
    EXPECT_EQ(client->GetUser("\\\\AURORA", 64, user), kNetOk) << "a refused cancel keeps the session";
    EXPECT_EQ(client->CancelConnection("\\\\AURORA\\SYS", true, true), kNetOk);
    // Forced: the file went with it, and so did the session on the server.
    EXPECT_LT(client->Files()->ReadAt(file, 0x0800, reply, error), 0);
    EXPECT_EQ(error, EBADF);
    EXPECT_EQ(client->GetUser("\\\\AURORA", 64, user), kNetNotConnected);
    EXPECT_TRUE(SessionsShow(kMaryOverSmb, false)) << server->Sessions("AURORA");
    EXPECT_EQ(client->CancelConnection("\\\\AURORA\\SYS", true, true), kNetNotConnected);
}

TEST_F(SmbClientTest, FilesOnAnotherShareOpenWithTheSession) {
    auto client = Client();
    SetNetworkClient(client.get());
    int error = 0;
    EXPECT_EQ(client->Files()->Open("\\\\AURORA\\ADMIN\\SCREENS.TXT", false, false, error), -1);
    EXPECT_EQ(error, EACCES) << "no session, no file";
    ASSERT_EQ(client->AddConnection("\\\\AURORA\\SYS", "SUPERVISOR", kSupervisorPassword), kNetOk);
    auto screens = ReadShareFile("\\\\AURORA\\ADMIN\\SCREENS.TXT", 1 << 20, error);
    ASSERT_TRUE(screens) << error;
    EXPECT_NE(screens->find("[Screens]"), std::string::npos) << *screens;
    EXPECT_FALSE(ReadShareFile("\\\\AURORA\\ADMIN\\NOSUCH.TXT", 1 << 20, error));
    EXPECT_EQ(error, ENOENT);
}

TEST_F(SmbClientTest, ADeadServerFailsWithinTheBoundAndARestartedOneIsReachedAgain) {
    auto client = Client();
    ASSERT_EQ(client->AddConnection("\\\\AURORA\\SYS", "SUPERVISOR", kSupervisorPassword), kNetOk);
    int error = 0;
    std::int32_t file = client->Files()->Open("\\\\AURORA\\SYS\\$NETMGT$.QDX", true, true, error);
    ASSERT_GE(file, 1) << error;
    std::vector<std::uint8_t> reply(4);
    ASSERT_EQ(client->Files()->ReadAt(file, 0x0800, reply, error), 4);

    server->KillSmbd("AURORA");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_LT(client->Files()->ReadAt(file, 0x0800, reply, error), 0);
    EXPECT_NE(error, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kTimeoutMs + 3000));
    // Still gone: the next transfer fails too, as quickly.
    EXPECT_LT(client->Files()->ReadAt(file, 0x0800, reply, error), 0);

    ASSERT_TRUE(server->StartSmbd("AURORA"));
    // The same handle works again: the session's credentials are still in
    // memory, and the file is opened again on a new connection.
    EXPECT_EQ(client->Files()->ReadAt(file, 0x0800, reply, error), 4) << error;
    EXPECT_EQ(client->Files()->Close(file), 0);
}

}  // namespace
}  // namespace nimbrel::testing
