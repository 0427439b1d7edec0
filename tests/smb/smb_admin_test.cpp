// Quillon's login logic and user list (admin/core and the network layer under
// its windows) over the smb network client, against real smbd processes in
// front of nimbrel-server: the login of a supervisor and of a reader, a wrong
// password raised with its own answer, and a reader refused a supervisor's
// change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "admin/core/global.h"
#include "admin/core/netware_calls.h"
#include "common/error.h"
#include "common/helpers.h"
#include "common/texts.h"
#include "common/trace.h"
#include "netmgt/objects_lists.h"
#include "netmgt/objects_sets.h"
#include "netmgt/server_table.h"
#include "network/connect.h"
#include "network/network_state.h"
#include "platform/network_client.h"
#include "tests/smb/network_layers.h"
#include "tests/smb/smb_server.h"
#include "tests/support/scripted_ui.h"

namespace nimbrel::testing {
namespace {

using namespace nimbrel::admin;

class SmbAdminTest : public SmbServerTest {
protected:
    void SetUp() override {
        SmbServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ::setenv("NIMBREL_CONFIG_DIR", config.Path().c_str(), 1);
        ::setenv("NIMBREL_NETWORK_CLIENT", "smb", 1);
        ::setenv("NIMBREL_SMB_SERVERS", server->ServersSetting().c_str(), 1);
        ::setenv("NIMBREL_SMB_TIMEOUT_MS", "5000", 1);
        ::setenv("NIMBREL_NWCALLS", config.File("missing.so").c_str(), 1);
        ResetNetworkLayersForTests();
        ResetGlobals();
        platform::SetNetworkClient(nullptr);
        std::int16_t flags = 0;
        ASSERT_EQ(NetMgtStart(flags), 0);
    }
    void TearDown() override {
        if (SelectedServer > 0) {
            NetMgtDisconnect(1, "AURORA", ServerStructure[1].ConnectionHandle, -1);
            SelectedServer = 0;
        }
        platform::SetNetworkClient(nullptr);
        ResetServerTableForTests();
        ResetGlobals();
        for (const char* v : {"NIMBREL_CONFIG_DIR", "NIMBREL_NETWORK_CLIENT", "NIMBREL_SMB_SERVERS",
                              "NIMBREL_SMB_TIMEOUT_MS", "NIMBREL_NWCALLS"})
            ::unsetenv(v);
        SmbServerTest::TearDown();
    }
    // AURORA over Microsoft networking as the given user, selected; the answer of NetMgtConnect.
    std::int16_t Login(const std::string& user, const std::string& password) {
        NetMgt_Init_ServerStructureElement(1, "AURORA", kProtocolSmb, ServerStructure.size() <= 1);
        ServerCount = 1;
        ServerStructureElement& r = ServerStructure[1];
        const std::int16_t answer = NetMgtConnect(1, "AURORA", user, password, r.Status, r.ConnectionHandle);
        if (answer == 0) {
            r.UserName = user;
            SelectedServer = 1;
        }
        return answer;
    }

    TempDir config;
    ScriptedUi ui;
};

TEST_F(SmbAdminTest, ASupervisorLogsInAndListsTheUsers) {
    ASSERT_EQ(Login("SUPERVISOR", kSupervisorPassword), 0);
    std::int16_t index = 1;
    NetMgt_GetUserList(index);
    std::vector<std::string> names;
    // Names keep the zero character the list reads them with.
    for (int i = 1; i <= UserCount; ++i) names.push_back(CutAtZero(UserList[static_cast<std::size_t>(i)].Name));
    EXPECT_EQ(names, (std::vector<std::string>{"ADMIN", "GUEST", "JOHN", "MARY", "SUPERVISOR"}));
    EXPECT_NE(NetMgtGetIsSupervisorRights(1, "SUPERVISOR"), 0);
}

TEST_F(SmbAdminTest, AWrongPasswordIsRaisedAsSuch) {
    try {
        Login("SUPERVISOR", "WRONG");
        FAIL() << "the login went through";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number(), 86);
        EXPECT_EQ(e.Description().find("WRONG"), std::string::npos);
    }
    EXPECT_EQ(SelectedServer, 0);
}

TEST_F(SmbAdminTest, AReaderLogsInButChangesNothingOfASupervisors) {
    ASSERT_EQ(Login("MARY", kMaryPassword), 0);
    EXPECT_EQ(NetMgtGetIsSupervisorRights(1, "MARY"), 0);
    EXPECT_FALSE(CreateUserAccount("SMBREADER", "SYS:\\SMBREADER", 0));
    std::int16_t index = 1;
    NetMgt_GetUserList(index);
    for (int i = 1; i <= UserCount; ++i) EXPECT_NE(CutAtZero(UserList[static_cast<std::size_t>(i)].Name), "SMBREADER");
}

}  // namespace
}  // namespace nimbrel::testing
