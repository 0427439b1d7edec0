// NetWareCalls against nimbrel-server through its FUSE shares and its network
// provider: what the administrator writes is there for the next connection,
// the home folder's parents appear on the share, and a user who is not a
// supervisor changes nothing. The daemon is started on a private shares root
// for each test and always stopped again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "admin/core/global.h"
#include "admin/core/home_directory.h"
#include "admin/core/netware_calls.h"
#include "common/codepage.h"
#include "common/texts.h"
#include "common/trace.h"
#include "netmgt/objects_accounts.h"
#include "netmgt/objects_lists.h"
#include "netmgt/server_table.h"
#include "network/connect.h"
#include "network/network_state.h"
#include "platform/network_client.h"
#include "tests/common/temp_dir.h"
#include "tests/network/system_daemon.h"
#include "tests/support/scripted_ui.h"

namespace nimbrel::testing {
namespace {

using namespace nimbrel::admin;
using Names = std::vector<std::string>;

const TextEntry kTexts[] = {
#include "common/texts_shared.inc"
#include "netmgt/texts.inc"
#include "network/texts.inc"
};

class AccountsSystem : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "FUSE is not available here";
        daemon = std::make_unique<Daemon>(dir.Path());
        ASSERT_TRUE(daemon->Running()) << dir.Read("daemon.log");
        ::setenv("NIMBREL_CONFIG_DIR", dir.Path().c_str(), 1);
        ::setenv("NIMBREL_NETWORK_CLIENT", "sim", 1);
        ::setenv("NIMBREL_PROVIDER_SOCKET", daemon->ProviderSocket().c_str(), 1);
        ::setenv("NIMBREL_SHARES_ROOT", daemon->SharesRoot().c_str(), 1);
        ::setenv("NIMBREL_NWCALLS", dir.File("missing.so").c_str(), 1);
        ClearTextTablesForTests();
        InstallTextTable(kTexts);
        ResetTraceForTests();
        ResetServerTableForTests();
        ResetNetworkStateForTests();
        ResetGlobals();
        platform::SetNetworkClient(nullptr);
        std::int16_t flags = 0;
        ASSERT_EQ(NetMgtStart(flags), 0);
        UserListReadsHomeDirectories = true;
    }
    void TearDown() override {
        if (SelectedServer > 0) Logout();
        SetTextBankOffsetForTests(0);
        UserListReadsHomeDirectories = false;
        platform::SetNetworkClient(nullptr);
        ResetServerTableForTests();
        ResetGlobals();
        for (const char* v : {"NIMBREL_CONFIG_DIR", "NIMBREL_NETWORK_CLIENT", "NIMBREL_PROVIDER_SOCKET",
                              "NIMBREL_SHARES_ROOT", "NIMBREL_NWCALLS"})
            ::unsetenv(v);
        daemon.reset();
    }
    // AURORA over Microsoft networking as the given user, selected.
    void Login(const std::string& user, const std::string& password) {
        NetMgt_Init_ServerStructureElement(1, "AURORA", kProtocolSmb, ServerStructure.size() <= 1);
        ServerCount = 1;
        ServerStructureElement& r = ServerStructure[1];
        ASSERT_EQ(NetMgtConnect(1, "AURORA", user, password, r.Status, r.ConnectionHandle), 0) << daemon->Log();
        r.UserName = user;
        SelectedServer = 1;
    }
    void Logout() {
        ServerStructureElement& r = ServerStructure[1];
        NetMgtDisconnect(1, "AURORA", r.ConnectionHandle, -1);
        SelectedServer = 0;
    }
    struct User {
        std::string fullName;
        Names groups;
        std::int16_t supervisor = 0;
    };
    User Read(const std::string& name) {
        User u;
        NameList groups;
        std::int16_t count = 0;
        GetUserData(name, u.fullName, groups, count, u.supervisor);
        for (const auto& g : groups) u.groups.push_back(TrimBlanks(CutAtZero(g)));
        std::sort(u.groups.begin(), u.groups.end());
        return u;
    }

    TempDir dir;
    std::unique_ptr<Daemon> daemon;
    ScriptedUi ui;
};

TEST_F(AccountsSystem, WhatTheAdministratorWritesIsThereForTheNextConnection) {
    Login("SUPERVISOR", "NIMBREL");
    const auto plan = PlanHomeDirectory("AURORA", "SYS:STAFF\\KATHLEEN");
    ASSERT_TRUE(plan);
    CreateHomeFolders(*plan);
    ASSERT_TRUE(CreateUserAccount("KATHLEEN", plan->path, 0));
    NetMgt_GetGroupList(SelectedServer);
    PutUserData("KATHLEEN", plan->path, "Kathleen Keeper", "", {"READERS", "STAFF"}, 2, -1, -1);
    EXPECT_TRUE(LastSave().Finished());
    ASSERT_TRUE(CreateGroupObject("NIGHTSHIFT"));
    NetMgt_GetUserList(SelectedServer);
    PutGroupData("NIGHTSHIFT", "Night shift", {"KATHLEEN", "JOHN"}, 2);
    Logout();

    // Another login, as the supervisor-equivalent ADMIN, reads it all back.
    Login("ADMIN", "ADMIN");
    const User k = Read("KATHLEEN");
    EXPECT_EQ(k.fullName, "Kathleen Keeper");
    EXPECT_EQ(k.groups, (Names{"NIGHTSHIFT", "READERS", "STAFF"}));
    EXPECT_EQ(k.supervisor, -1);
    std::string full, id;
    NameList members;
    std::int16_t count = 0;
    GetGroupData("NIGHTSHIFT", full, members, count, id);
    EXPECT_EQ(full, "Night shift");
    EXPECT_EQ(count, 2);
    NetMgt_GetUserList(SelectedServer);
    const auto it = std::find_if(UserList.begin(), UserList.end(),
                                 [](const UserListEntry& e) { return CutAtZero(e.Name) == "KATHLEEN"; });
    ASSERT_NE(it, UserList.end());
    EXPECT_EQ(TrimBlanks(CutAtZero(it->HomeDirectory)), "SYS:\\STAFF\\KATHLEEN");
    EXPECT_TRUE(std::filesystem::is_directory(daemon->SharesRoot() + "/AURORA/SYS/STAFF"));
}

TEST_F(AccountsSystem, UserWhoIsNotSupervisorChangesNothing) {
    Login("MARY", "MARY");
    EXPECT_FALSE(CreateUserAccount("EVE", "SYS:\\EVE", -1));
    EXPECT_FALSE(CreateGroupObject("CLUB"));
    NetMgt_GetGroupList(SelectedServer);
    PutUserData("JOHN", "", "Mallory", "", {}, 0, -1, -1);  // every step refused, none raised
    EXPECT_TRUE(LastSave().Finished());
    Logout();

    Login("SUPERVISOR", "NIMBREL");
    const User john = Read("JOHN");
    EXPECT_EQ(john.fullName, "John Visitor");
    EXPECT_EQ(john.groups, (Names{"EVERYONE", "READERS"}));
    EXPECT_EQ(john.supervisor, 0);
    NetMgt_GetUserList(SelectedServer);
    EXPECT_TRUE(std::none_of(UserList.begin(), UserList.end(),
                             [](const UserListEntry& e) { return CutAtZero(e.Name) == "EVE"; }));
}

// The name the administrator created is the name that logs in: the user
// window stores the code page's upper case of what was typed, the login dialog
// sends the same upper case, and the network carries it as UTF-8 to a server
// that holds code-page bytes.
TEST_F(AccountsSystem, UserCreatedWithLettersBeyondAsciiLogsIn) {
    struct Case {
        const char* codePage;
        int bank;
        const char* typed;
        const char* stored;  // as the user list shows it
    };
    const Case cases[] = {
        {"CP1252", 0, "jos\u00e9", "JOS\u00c9"},
        {"CP1252", 0, "\u00e5sa-\u00f6berg", "\u00c5SA-\u00d6BERG"},
        {"CP932", kJapaneseBankOffset, "tanaka\u592a\u90ce", "TANAKA\u592a\u90ce"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        daemon.reset();
        daemon = std::make_unique<Daemon>(dir.Path(), std::vector<std::string>{"--code-page", c.codePage});
        ASSERT_TRUE(daemon->Running()) << dir.Read("daemon.log");
        SetTextBankOffsetForTests(c.bank);
        platform::SetNetworkClient(nullptr);

        Login("SUPERVISOR", "NIMBREL");
        const std::string name = WireUpperCase(c.typed);  // what the user window stores
        ASSERT_EQ(name, c.stored);
        ASSERT_TRUE(CreateUserAccount(name, "", 0));
        ASSERT_EQ(NetMgtChangePassword(SelectedServer, name, "", "SECRET"), 0);
        NetMgt_GetUserList(SelectedServer);
        EXPECT_TRUE(std::any_of(UserList.begin(), UserList.end(),
                                [&](const UserListEntry& e) { return CutAtZero(e.Name) == c.stored; }));
        Logout();

        // What the login dialog sends for the same typed name.
        EXPECT_NO_THROW(Login(WireUpperCase(c.typed), "SECRET")) << dir.Read("daemon.log");
        if (SelectedServer == 0) continue;
        std::string user;
        EXPECT_EQ(platform::Network().GetUser("\\\\AURORA", 64, user), 0u);
        EXPECT_EQ(user, c.stored) << "the network names the user as it was created";
        Logout();
    }
}

}  // namespace
}  // namespace nimbrel::testing
