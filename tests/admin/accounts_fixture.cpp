/*
 * Runs an in-process server ALPHA and logs a user into it, so that a test starts from known
 * accounts and an empty request log. SetUp clears the process-wide state, builds the engine, logs
 * in and then seeds memberships and full names through ordinary catalogue calls. LoginAs replaces
 * the channel and the log but keeps the engine, so server data survive a change of user. TearDown
 * closes the protocol and puts the shared tables back for the next test.
 */
#include "tests/admin/accounts_fixture.h"

#include <cstdlib>

#include "admin/core/global.h"
#include "admin/core/trustee.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/objects_accounts.h"
#include "netmgt/objects_lists.h"
#include "netmgt/objects_properties.h"
#include "netmgt/objects_sets.h"
#include "netmgt/server_table.h"

namespace nimbrel::testing {

namespace {

sim::DbObject Object(const std::string& name, std::uint16_t type) {
    sim::DbObject o;
    o.name = name;
    o.type = type;
    return o;
}

sim::Volume MakeVolume(std::uint16_t number, const std::string& name, std::uint16_t type, std::uint16_t role = 1) {
    sim::Volume v;
    v.number = number;
    v.name = name;
    v.deviceType = type;
    v.driveRole = role;
    return v;
}

}  // namespace

sim::ServerSpec AccountsSpec() {
    sim::ServerSpec spec;
    spec.name = "ALPHA";
    spec.version = 4103;
    spec.volumes = {MakeVolume(0, "SYS", 1), MakeVolume(1, "CDROM1", 2), MakeVolume(2, "VIRT", 4),
                    MakeVolume(3, "SLAVE1", 2, 2)};
    spec.objects = {Object("ADMIN", sim::kObjectUser), Object("JOE", sim::kObjectUser),
                    Object("ANN", sim::kObjectUser),   Object("JO", sim::kObjectUser),
                    Object("STAFF", sim::kObjectGroup), Object("SALES", sim::kObjectGroup)};
    return spec;
}

void AccountsTest::SetUp() {
    ::setenv("NIMBREL_CONFIG_DIR", dir.Path().c_str(), 1);
    ::setenv("NIMBREL_SHARES_ROOT", (dir.Path() + "/shares").c_str(), 1);
    ResetTraceForTests();
    ResetServerTableForTests();
    admin::ResetGlobals();
    engine = std::make_unique<sim::ServerEngine>(AccountsSpec(), clock);
    // Needs the engine made above, since LoginAs attaches the new channel to it.
    LoginAs("SUPERVISOR");
    // Memberships and names made through the catalogue, as a server would hold them.
    std::int16_t s = 1;
    NetMgtAddUserToGroup(s, "JOE", "STAFF");
    NetMgt_Write_PropertyValue(s, "JOE", kObjectTypeUser, 0, "IDENTIFICATION", "Joe Bloggs");
    NetMgt_Write_PropertyValue(s, "STAFF", kObjectTypeGroup, 0, "IDENTIFICATION", "All staff");
    NetMgtAddObjectToSet(s, Id("ADMIN", kObjectTypeUser), Id("SUPERVISOR", kObjectTypeUser), "SECURITY_EQUALS");
    LearnNames();
    // Drops the seeding and name lookups, so a test finds only its own requests.
    log->Clear();
}

void AccountsTest::LoginAs(const std::string& user) {
    std::int16_t s = 1;
    // The old protocol is closed while its channel still exists. On the first login the table was
    // just reset, hence the size check before slot 1 is read.
    if (ServerStructure.size() > 1 && ServerStructure[1].ProtocolHandle > 0) NetMgt_ServerProtocolDisable(s);
    // The log was built on the channel, so it goes first.
    log.reset();
    channel.reset();
    channel = std::make_unique<EngineChannel>();
    channel->AddServer(*engine, user);
    log = std::make_unique<RequestLog>(*channel);
    ResetServerTableForTests();
    NetMgt_Init_ServerStructureElement(1, "ALPHA", kProtocolNcp, true);
    ServerStructure[1].UserName = user;
    ServerCount = 1;
    ASSERT_EQ(NetMgt_ServerProtocolEnable(s), 0);
    admin::SelectedServer = 1;
    LearnNames();
    log->Clear();
}

void AccountsTest::TearDown() {
    std::int16_t s = 1;
    if (ServerStructure.size() > 1 && ServerStructure[1].ProtocolHandle > 0) NetMgt_ServerProtocolDisable(s);
    log.reset();
    channel.reset();
    ResetServerTableForTests();
    admin::ResetGlobals();
    admin::TrusteeTable.clear();
    admin::TrusteeChanged = 0;
    // One blank element stays because entries count from 1; with a count of 0, slot 0 is just a
    // placeholder.
    UserList.assign(1, {});
    UserCount = 0;
    GroupList.assign(1, {});
    GroupCount = 0;
    EXPECT_TRUE(TraceStack().empty());
    ::unsetenv("NIMBREL_SHARES_ROOT");
    ::unsetenv("NIMBREL_CONFIG_DIR");
}

// The result code is ignored; an ID the lookup leaves unset comes back as 0.
ObjectId AccountsTest::Id(const std::string& name, std::int16_t type) {
    ObjectId id = 0;
    NetMgtGetObjectID(1, name, type, id);
    return id;
}

// These lookups go through the logged channel themselves, so both callers clear the log
// afterwards.
void AccountsTest::LearnNames() {
    for (std::int16_t type : {kObjectTypeUser, kObjectTypeGroup}) {
        std::vector<std::string> names;
        NetMgt_GetUserORGroupStrList(1, type, names);
        for (const auto& name : names) log->Name(static_cast<std::uint32_t>(Id(name, type)), name);
    }
}

}  // namespace nimbrel::testing
