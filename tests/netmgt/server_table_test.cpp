/*
 * Checks how the server table is filled, resized and reduced to the list of logged-in servers. The
 * tests work directly on globals (ServerStructure, ServerCount, ConnectedServers and its count),
 * so the fixture resets the table and the trace before each test. Both tables are used from index
 * 1, which is why their sizes are one above the highest index.
 */
#include <gtest/gtest.h>

#include "common/trace.h"
#include "netmgt/server_table.h"

namespace nimbrel {
namespace {

class ServerTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTraceForTests();
        ResetServerTableForTests();
    }
};

TEST_F(ServerTableTest, InitSetsItsFiveFieldsAndKeepsTheOthers) {
    NetMgt_Init_ServerStructureElement(2, "BETA", 2, true);
    ASSERT_EQ(ServerStructure.size(), 3u);
    ServerStructure[2].UserName = "ADMIN";
    ServerStructure[2].ProtocolHandle = 7;
    ServerStructure[2].Status = -1;
    ServerStructure[2].ConnectionHandle = 99;
    // The same slot is filled again after its other fields were changed, which tells the fields
    // that are reset from those that are kept.
    NetMgt_Init_ServerStructureElement(2, "GAMMA", 1, false);
    const auto& e = ServerStructure[2];
    EXPECT_EQ(e.ServerName, "GAMMA");
    EXPECT_EQ(e.Protocol, 1);
    EXPECT_EQ(e.Version, 10000);
    EXPECT_EQ(e.Status, 0);
    EXPECT_EQ(e.ConnectionHandle, 0);
    EXPECT_EQ(e.UserName, "ADMIN");
    EXPECT_EQ(e.ProtocolHandle, 7);
    EXPECT_TRUE(TraceStack().empty());
}

TEST_F(ServerTableTest, GrowKeepsTheRecordsBelowAndMayShrink) {
    NetMgt_Init_ServerStructureElement(1, "ALPHA", 1, true);
    ServerStructure[1].ProtocolHandle = 3;
    NetMgt_Init_ServerStructureElement(3, "GAMMA", 2, true);
    ASSERT_EQ(ServerStructure.size(), 4u);
    EXPECT_EQ(ServerStructure[1].ProtocolHandle, 3);
    EXPECT_EQ(ServerStructure[2].ServerName, "");
    // Passing true sizes the table to index + 1, also downwards: index 2 gives 3 slots and drops
    // record 3.
    NetMgt_Init_ServerStructureElement(2, "BETA", 2, true);
    EXPECT_EQ(ServerStructure.size(), 3u);
    EXPECT_EQ(ServerStructure[1].ServerName, "ALPHA");
}

TEST_F(ServerTableTest, RecordsOnlyLoggedInServersWithBlankFilledNames) {
    // Slot 3 comes first with true, giving 4 slots. The next two calls pass false and keep that
    // size; with true, index 1 would cut the table to 2.
    NetMgt_Init_ServerStructureElement(3, "C", 1, true);
    NetMgt_Init_ServerStructureElement(1, "A", 1, false);
    NetMgt_Init_ServerStructureElement(2, "B", 2, false);
    ServerCount = 3;
    ServerStructure[1].Status = -1;
    ServerStructure[1].UserName = "SUPERVISOR";
    ServerStructure[1].ProtocolHandle = 5;
    // A status of 2 does not count as logged in, so server 3 moves up to entry 2 of the list.
    ServerStructure[2].Status = 2;
    ServerStructure[3].Status = -1;
    ServerStructure[3].UserName = std::string(60, 'x');
    NetMgt_RecordCurrentConnectedServers();
    ASSERT_EQ(ConnectedServerCount, 2);
    EXPECT_EQ(ConnectedServers[1].ServerName, "A");
    // User names have a fixed width of 48: 10 letters plus 38 blanks here, and 60 letters cut to
    // 48 below.
    EXPECT_EQ(ConnectedServers[1].UserName, "SUPERVISOR" + std::string(38, ' '));
    EXPECT_EQ(ConnectedServers[1].ProtocolHandle, 5);
    EXPECT_EQ(ConnectedServers[2].UserName, std::string(48, 'x'));

    for (int i = 1; i <= 3; ++i) ServerStructure[i].Status = 0;
    NetMgt_RecordCurrentConnectedServers();
    EXPECT_EQ(ConnectedServerCount, 0);
    EXPECT_EQ(ConnectedServers.size(), 1u);
}

}  // namespace
}  // namespace nimbrel
