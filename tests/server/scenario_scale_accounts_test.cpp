// The accounts scale scenario loads whole: 2000 users and 200 groups with
// their memberships, home directories and the supervisor's password.
#include "tests/server/engine_test_support.h"

namespace nimbrel::sim::test {
namespace {

TEST(ScaleAccounts, LoadsEveryUserGroupAndMembership) {
    ManualClock clock;
    Simulator sim(clock);
    sim.LoadScenarioFile(std::string(NIMBREL_SOURCE_DIR) + "/server/scenario/scale-accounts.json");
    ServerEngine* server = sim.Find("SCALEACC");
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->UserNames().size(), 2001u);  // and SUPERVISOR
    EXPECT_TRUE(server->CheckPassword("SUPERVISOR", "NIMBREL"));
    Client a(*server, server->OpenSession("SUPERVISOR", "127.0.0.1", kSessionNetWare));
    a.Send(0x4400, Instr(56, 0x4400).U16(6, kObjectGroup).Text(8, 48, "GROUP199"));
    const std::uint32_t group = GetU32(a.ReadAt(0x0800, 4), 0);
    ASSERT_NE(group, 0u);
    a.Send(0x4C00, Instr(44, 0x4C00).U32(6, group).U16(10, 1).Text(12, 32, "GROUP_MEMBERS"));
    const Bytes members = a.ReadAt(0x0800, 130);
    EXPECT_EQ(GetU16(members, 0) & 1, 1);  // a set
    EXPECT_NE(GetU32(members, 2), 0u);     // with members
    const auto folders = server->SysDirectories();
    EXPECT_NE(std::find(folders.begin(), folders.end(), "HOME/USER1999"), folders.end());
}

}  // namespace
}  // namespace nimbrel::sim::test
