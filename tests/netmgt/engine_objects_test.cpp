// The object-database requests end to end against a simulated server in process.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/trace.h"
#include "netmgt/objects_accounts.h"
#include "netmgt/objects_lists.h"
#include "netmgt/objects_names.h"
#include "netmgt/objects_properties.h"
#include "netmgt/objects_sets.h"
#include "netmgt/objects_trustees.h"
#include "netmgt/server_table.h"
#include "server/engine/engine.h"
#include "tests/netmgt/engine_channel.h"

namespace nimbrel::testing {
namespace {

// Built by count, because a "\0" literal would convert to an empty string. Appended to expected
// names, it checks that the zero byte is kept in the result.
const std::string kZero(1, '\0');

sim::DbObject Object(const std::string& name, std::uint16_t type) {
    sim::DbObject o;
    o.name = name;
    o.type = type;
    return o;
}

sim::ServerSpec DatabaseSpec() {
    sim::ServerSpec spec;
    spec.name = "ALPHA";
    spec.version = 4103;
    sim::Volume sys;
    sys.number = 0;
    sys.name = "SYS";
    spec.volumes.push_back(sys);
    sim::DbObject joe = Object("JOE", sim::kObjectUser);
    sim::Property home;
    // The value is a full 128 bytes with the path at the front and zeros behind it.
    home.value.assign(128, 0);
    const std::string dir = "SYS:HOME\\JOE";
    std::copy(dir.begin(), dir.end(), home.value.begin());
    joe.properties["HOMEDIRPATH"] = home;
    // SUPERVISOR is not listed here, yet the test finds it among the users, so the simulated
    // server supplies it. JOE stands before ANN, which lets the test see that the user list comes
    // back sorted.
    spec.objects = {joe, Object("ANN", sim::kObjectUser), Object("STAFF", sim::kObjectGroup)};
    return spec;
}

class EngineObjects : public ::testing::Test {
protected:
    // The engine comes before the channel that refers to it, and the table entry before the
    // protocol is enabled on it.
    void SetUp() override {
        ResetTraceForTests();
        ResetServerTableForTests();
        engine = std::make_unique<sim::ServerEngine>(DatabaseSpec(), clock);
        channel.AddServer(*engine);  // logged in as SUPERVISOR
        NetMgt_Init_ServerStructureElement(1, "ALPHA", kProtocolNcp, true);
        ServerCount = 1;
        ASSERT_EQ(NetMgt_ServerProtocolEnable(server), 0);
    }
    void TearDown() override {
        // This flag is global; left set, it would carry over into the next test.
        UserListReadsHomeDirectories = false;
        NetMgt_ServerProtocolDisable(server);
        ResetServerTableForTests();
        EXPECT_TRUE(TraceStack().empty());
    }
    // A missing object is not an error here: the lookup still has to answer 0 and leaves the id at
    // 0. The check after BOB's deletion relies on that.
    ObjectId Id(const std::string& name, std::int16_t type) {
        ObjectId id = 0;
        EXPECT_EQ(NetMgtGetObjectID(server, name, type, id), 0);
        return id;
    }

    sim::ManualClock clock;
    std::unique_ptr<sim::ServerEngine> engine;
    EngineChannel channel;
    std::int16_t server = 1;
};

TEST_F(EngineObjects, UsersGroupsMembersRightsAndPassword) {
    UserListReadsHomeDirectories = true;
    NetMgt_GetUserList(server);
    // Entries count from 1, and the assertion stops the test before a short list is indexed.
    ASSERT_EQ(UserCount, 3);
    EXPECT_EQ(UserList[1].Name, "ANN" + kZero);
    EXPECT_EQ(UserList[2].Name, "JOE" + kZero);
    EXPECT_EQ(UserList[3].Name, "SUPERVISOR" + kZero);
    // The path has 12 characters, so the 13th compared is a blank, although the stored property is
    // padded with zeros.
    EXPECT_EQ(UserList[2].HomeDirectory.substr(0, 13), "SYS:HOME\\JOE ");

    // A new user joins the group; the group's member set names it.
    EXPECT_EQ(NetMgtCreateUserAccount(server, "BOB", "", "SYS:HOME\\BOB", 0), -1);
    EXPECT_EQ(NetMgtAddUserToGroup(server, "BOB", "STAFF"), 0);
    std::vector<ObjectId> members;
    ASSERT_EQ(ReadSetPropertyMembers(server, Id("STAFF", kObjectTypeGroup), "GROUP_MEMBERS", members), 0);
    // This has to stop the test on failure, since the next lookup takes members[0].
    ASSERT_EQ(members, std::vector<ObjectId>{Id("BOB", kObjectTypeUser)});
    std::string name;
    std::int16_t type = 0;
    ASSERT_EQ(NetMgtGetObjectName(server, members[0], name, type), 0);
    // Four characters cover the name and its zero byte; whatever follows in the result is not
    // compared.
    EXPECT_EQ(name.substr(0, 4), "BOB" + kZero);
    EXPECT_EQ(type, kObjectTypeUser);
    NetMgt_GetGroupList(server);
    EXPECT_EQ(GroupCount, 1);
    EXPECT_EQ(GroupList[1], "STAFF" + kZero);

    // Supervisor rights by security equivalence.
    EXPECT_EQ(NetMgtGetIsSupervisorRights(server, "SUPERVISOR"), -1);
    EXPECT_EQ(NetMgtGetIsSupervisorRights(server, "ANN"), 0);
    // SUPERVISOR goes into ANN's own set, not the other way round.
    NetMgtAddObjectToSet(server, Id("ANN", kObjectTypeUser), Id("SUPERVISOR", kObjectTypeUser), "SECURITY_EQUALS");
    EXPECT_EQ(NetMgtGetIsSupervisorRights(server, "ANN"), -1);

    // An item property written by name, created on the way.
    EXPECT_EQ(NetMgt_Write_PropertyValue(server, "ANN", kObjectTypeUser, 0, "IDENTIFICATION", "Ann Smith"), 0);
    std::int16_t segment = 1;
    // Starts at -1 so that the 0 expected below must have been written by the call.
    std::int16_t more = -1;
    std::string value;
    ASSERT_EQ(NetMgtReadPropertyValue(server, Id("ANN", kObjectTypeUser), "IDENTIFICATION", segment, value, more), 0);
    EXPECT_EQ(value, "Ann Smith");
    EXPECT_EQ(more, 0);
    // An unknown object gives 99 instead of being created along with the property.
    EXPECT_EQ(NetMgt_Write_PropertyValue(server, "NOBODY", kObjectTypeUser, 0, "IDENTIFICATION", "x"), 99);

    // Trustee rights on a folder of SYS.
    const ObjectId joe = Id("JOE", kObjectTypeUser);
    EXPECT_EQ(NetMgtAddTrusteeToObject(server, joe, "SYS:PUBLIC", 0x0F), 0);
    std::int16_t rights = 0;
    EXPECT_EQ(NetMgtGetObjectEffectiveRights(server, joe, "SYS:PUBLIC", rights), 0);
    EXPECT_EQ(rights, 0x0F);
    EXPECT_EQ(NetMgtDeleteTrusteeFromObject(server, joe, "SYS:PUBLIC"), 0);
    // With the trustee gone the request still succeeds. The variable held 0x0F from the earlier
    // call, so the 0 below is a fresh answer.
    EXPECT_EQ(NetMgtGetObjectEffectiveRights(server, joe, "SYS:PUBLIC", rights), 0);
    EXPECT_EQ(rights, 0);

    // The administrator sets a password without the old one.
    EXPECT_EQ(NetMgtChangePassword(server, "JOE", "", "SECRET"), 0);
    EXPECT_EQ(ChangePasswordLookupResult, 0);
    EXPECT_TRUE(engine->CheckPassword("JOE", "SECRET"));
    // A wrong password must fail, or the check above would prove nothing.
    EXPECT_FALSE(engine->CheckPassword("JOE", "OTHER"));

    EXPECT_EQ(NetMgtDeleteUserFromGroup(server, "BOB", "STAFF"), 0);
    EXPECT_EQ(NetMgtDeleteUserAccount(server, "BOB"), 0);
    EXPECT_EQ(Id("BOB", kObjectTypeUser), 0);
    // STAFF goes before CREW is created, so the list below holds exactly one group.
    EXPECT_EQ(NetMgtDeleteGroup(server, "STAFF"), 0);
    EXPECT_EQ(NetMgtCreateGroup(server, "CREW"), 0);
    std::vector<std::string> groups;
    EXPECT_EQ(NetMgt_GetUserORGroupStrList(server, kObjectTypeGroup, groups), 1);
    EXPECT_EQ(groups, std::vector<std::string>{"CREW"});
}

}  // namespace
}  // namespace nimbrel::testing
