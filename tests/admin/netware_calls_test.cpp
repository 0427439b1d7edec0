// NetWareCalls against a simulated server in process: the exact instructions
// each user and group edit sends, what the server holds afterwards, and what
// is left when the connection drops half-way through a save.
#include <gtest/gtest.h>

#include <functional>

#include "admin/core/global.h"
#include "admin/core/netware_calls.h"
#include "common/error.h"
#include "common/trace.h"
#include "netmgt/objects_accounts.h"
#include "netmgt/objects_lists.h"
#include "netmgt/server_table.h"
#include "tests/admin/accounts_fixture.h"

namespace nimbrel::testing {
namespace {

using namespace nimbrel::admin;
using Lines = std::vector<std::string>;

// Gathers the output parameters of GetUserData. The fields start empty or zero, so a read that
// delivers nothing leaves these values standing.
struct UserView {
    std::string fullName;
    NameList groups;
    std::int16_t groupCount = 0;
    std::int16_t supervisor = 0;
};

UserView ReadUser(const std::string& name) {
    UserView v;
    GetUserData(name, v.fullName, v.groups, v.groupCount, v.supervisor);
    return v;
}

// Names can come back with a closing zero and blank padding; both are removed here so that the
// tests can compare with plain literals.
Lines Trimmed(const NameList& names) {
    Lines out;
    for (const auto& n : names) out.push_back(TrimBlanks(CutAtZero(n)));
    return out;
}

// One edit with its expected traffic. The actions are std::function because the table is built
// when the tests are registered, before a fixture has set up a server; calling the procedures
// directly in the table would run them too early.
struct EditCase {
    const char* name;
    std::function<void()> edit;
    Lines sent;
    std::function<void()> check;
};

// WithParamInterface is added to AccountsTest rather than built into it, because the same fixture
// also serves the plain TEST_F cases below.
class NetWareCallsSequence : public AccountsTest, public ::testing::WithParamInterface<EditCase> {};

// The groups arrive as ids and are turned into names one by one: the single GetObjectName belongs
// to STAFF, the one group JOE is in. The supervisor flag takes two more instructions, a look-up of
// SUPERVISOR and a membership test.
const Lines kReadJoe = {
    "GetObjectID JOE user",          "ReadProperty JOE IDENTIFICATION 1", "ReadProperty JOE GROUPS_I'M_IN 1",
    "GetObjectName STAFF",           "GetObjectID SUPERVISOR user",       "IsObjectInSet JOE SECURITY_EQUALS SUPERVISOR",
};

// In the PutUserData calls the last two arguments are flags, with -1 for yes. The first of them
// says whether groups are written: at 0 no group instruction goes out, whatever the list holds.
// The second is the supervisor equivalence, which is sent in both cases: -1 adds it and 0 deletes
// it, even for a user such as JOE who never had it.
std::vector<EditCase> Edits() {
    return {
        {"ReadUser", [] { ReadUser("JOE"); }, kReadJoe,
         [] {
             const UserView v = ReadUser("JOE");
             EXPECT_EQ(v.fullName, "Joe Bloggs");
             EXPECT_EQ(Trimmed(v.groups), Lines{"STAFF"});
             EXPECT_EQ(v.supervisor, 0);
         }},
        {"NewUserWithHomeDirectory", [] { EXPECT_TRUE(CreateUserAccount("BOB", "SYS:\\HOME\\BOB", 0)); },
         {"CreateUser BOB home=SYS:\\HOME\\BOB", "GetObjectID BOB user"},
         [] { EXPECT_EQ(ReadUser("BOB").supervisor, 0); }},
        {"NewSupervisorWithoutHomeDirectory", [] { EXPECT_TRUE(CreateUserAccount("EVE", "", -1)); },
         {"CreateUser EVE home= supervisor", "GetObjectID EVE user"},
         [] { EXPECT_EQ(ReadUser("EVE").supervisor, -1); }},
        {"RenameFullNameOnly", [] { PutUserData("JOE", "SYS:\\HOME\\JOE", "Joseph Bloggs", "", {}, 0, 0, 0); },
         {"GetObjectID JOE user", "ScanProperty JOE IDENTIFICATION", "WriteProperty JOE IDENTIFICATION 1 'Joseph Bloggs'",
          "GetObjectID SUPERVISOR user", "DeleteObjectFromSet JOE SECURITY_EQUALS SUPERVISOR"},
         [] {
             EXPECT_EQ(ReadUser("JOE").fullName, "Joseph Bloggs");
             // The group list passed was empty, yet STAFF remains, because the group flag was 0.
             // The same empty list with the flag at -1 would take JOE out of it.
             EXPECT_EQ(Trimmed(ReadUser("JOE").groups), Lines{"STAFF"});  // groups untouched
         }},
        {"FullNameCreatedWhenMissing", [] { PutUserData("ANN", "", "Ann Smith", "", {}, 0, 0, 0); },
         {"GetObjectID ANN user", "ScanProperty ANN IDENTIFICATION", "CreateProperty ANN IDENTIFICATION",
          "WriteProperty ANN IDENTIFICATION 1 'Ann Smith'", "GetObjectID SUPERVISOR user",
          "DeleteObjectFromSet ANN SECURITY_EQUALS SUPERVISOR"},
         [] { EXPECT_EQ(ReadUser("ANN").fullName, "Ann Smith"); }},
        {"GroupsRewrittenAndSupervisorOn",
         [] {
             // Loads the list of groups that the save then walks. It takes three scans for two
             // groups, as the last one finds no more. The save first takes JOE out of both listed
             // groups, including SALES where he is not a member, and only then adds the chosen
             // ones, so no comparison with his present groups is needed.
             NetMgt_GetGroupList(SelectedServer);
             PutUserData("JOE", "", "Joe Bloggs", "", {"SALES"}, 1, -1, -1);
         },
         {"ScanObject group", "ScanObject group", "ScanObject group", "GetObjectID JOE user",
          "ScanProperty JOE IDENTIFICATION", "WriteProperty JOE IDENTIFICATION 1 'Joe Bloggs'",
          "GetObjectID SUPERVISOR user", "AddObjectToSet JOE SECURITY_EQUALS SUPERVISOR",
          "DeleteUserFromGroup JOE SALES", "DeleteUserFromGroup JOE STAFF", "AddUserToGroup JOE SALES"},
         [] {
             const UserView v = ReadUser("JOE");
             EXPECT_EQ(Trimmed(v.groups), Lines{"SALES"});
             EXPECT_EQ(v.supervisor, -1);
         }},
        {"EmptyGroupListLeavesNoGroup",
         [] {
             // The same walk over the loaded list, but with nothing chosen the save ends after the
             // two removals.
             NetMgt_GetGroupList(SelectedServer);
             PutUserData("JOE", "", "Joe Bloggs", "", {}, 0, -1, 0);
         },
         {"ScanObject group", "ScanObject group", "ScanObject group", "GetObjectID JOE user",
          "ScanProperty JOE IDENTIFICATION", "WriteProperty JOE IDENTIFICATION 1 'Joe Bloggs'",
          "GetObjectID SUPERVISOR user", "DeleteObjectFromSet JOE SECURITY_EQUALS SUPERVISOR",
          "DeleteUserFromGroup JOE SALES", "DeleteUserFromGroup JOE STAFF"},
         [] { EXPECT_TRUE(ReadUser("JOE").groups.empty()); }},
        {"SupervisorOffRemovesEquivalence", [] { PutUserData("ADMIN", "", "", "", {}, 0, 0, 0); },
         {"GetObjectID ADMIN user", "ScanProperty ADMIN IDENTIFICATION", "CreateProperty ADMIN IDENTIFICATION",
          "WriteProperty ADMIN IDENTIFICATION 1 ''", "GetObjectID SUPERVISOR user",
          "DeleteObjectFromSet ADMIN SECURITY_EQUALS SUPERVISOR"},
         [] { EXPECT_EQ(ReadUser("ADMIN").supervisor, 0); }},
        {"SupervisorNeverEqualToItself", [] { PutUserData("SUPERVISOR", "", "Boss", "", {}, 0, 0, -1); },
         {"GetObjectID SUPERVISOR user", "ScanProperty SUPERVISOR IDENTIFICATION",
          "CreateProperty SUPERVISOR IDENTIFICATION", "WriteProperty SUPERVISOR IDENTIFICATION 1 'Boss'",
          "GetObjectID SUPERVISOR user", "DeleteObjectFromSet SUPERVISOR SECURITY_EQUALS SUPERVISOR"},
         [] { EXPECT_EQ(ReadUser("SUPERVISOR").supervisor, -1); }},
        {"ReadGroup",
         [] {
             std::string full, id;
             NameList members;
             std::int16_t count = 0;
             GetGroupData("STAFF", full, members, count, id);
         },
         {"GetObjectID STAFF group", "ReadProperty STAFF IDENTIFICATION 1", "ReadProperty STAFF GROUP_MEMBERS 1",
          "GetObjectName JOE"},
         [] {
             std::string full, id;
             NameList members;
             std::int16_t count = 0;
             GetGroupData("STAFF", full, members, count, id);
             EXPECT_EQ(full, "All staff");
             EXPECT_EQ(Trimmed(members), Lines{"JOE"});
             EXPECT_EQ(count, 1);
             // The id is text in upper-case hexadecimal without leading zeros; npos means that no
             // other character occurs in it.
             EXPECT_FALSE(id.empty());
             EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
             EXPECT_NE(id[0], '0');
         }},
        {"NewGroup", [] { EXPECT_TRUE(CreateGroupObject("CREW")); },
         {"CreateGroup CREW", "GetObjectID CREW group"},
         [] {
             std::vector<std::string> names;
             NetMgt_GetUserORGroupStrList(SelectedServer, kObjectTypeGroup, names);
             // CREW was created last but is expected first: the names are compared in alphabetical
             // order.
             EXPECT_EQ(names, (Lines{"CREW", "SALES", "STAFF"}));
         }},
        {"GroupMembersRewritten",
         [] {
             // The counterpart of the group list for PutGroupData: six scans deliver five users,
             // the last one finding no more. All five are taken out of STAFF before ANN and JO are
             // added, so JOE drops out simply by not being added again.
             NetMgt_GetUserList(SelectedServer);
             PutGroupData("STAFF", "Everyone here", {"ANN", "JO"}, 2);
         },
         {"ScanObject user", "ScanObject user", "ScanObject user", "ScanObject user", "ScanObject user",
          "ScanObject user", "GetObjectID STAFF group", "ScanProperty STAFF IDENTIFICATION",
          "WriteProperty STAFF IDENTIFICATION 1 'Everyone here'", "DeleteUserFromGroup ADMIN STAFF",
          "DeleteUserFromGroup ANN STAFF", "DeleteUserFromGroup JO STAFF", "DeleteUserFromGroup JOE STAFF",
          "DeleteUserFromGroup SUPERVISOR STAFF", "AddUserToGroup ANN STAFF", "AddUserToGroup JO STAFF"},
         [] {
             std::string full, id;
             NameList members;
             std::int16_t count = 0;
             GetGroupData("STAFF", full, members, count, id);
             EXPECT_EQ(full, "Everyone here");
             EXPECT_EQ(Trimmed(members), (Lines{"ANN", "JO"}));
             // JO is a prefix of JOE: JOE is not taken for a member.
             EXPECT_FALSE(IsInNameList(members, count, "JOE"));
             EXPECT_TRUE(IsInNameList(members, count, "JO" + std::string(1, '\0')));
         }},
        {"EmptyGroupRemovesEveryUser",
         [] {
             // Without this list there would be no users to walk. With a count of 0 the five
             // removals are sent and no additions follow.
             NetMgt_GetUserList(SelectedServer);
             PutGroupData("STAFF", "", {}, 0);
         },
         {"ScanObject user", "ScanObject user", "ScanObject user", "ScanObject user", "ScanObject user",
          "ScanObject user", "GetObjectID STAFF group", "ScanProperty STAFF IDENTIFICATION",
          "WriteProperty STAFF IDENTIFICATION 1 ''", "DeleteUserFromGroup ADMIN STAFF",
          "DeleteUserFromGroup ANN STAFF", "DeleteUserFromGroup JO STAFF", "DeleteUserFromGroup JOE STAFF",
          "DeleteUserFromGroup SUPERVISOR STAFF"},
         [] { EXPECT_TRUE(ReadUser("JOE").groups.empty()); }},
    };
}

TEST_P(NetWareCallsSequence, SendsExactlyTheseInstructions) {
    GetParam().edit();
    // The log is compared before check runs, because the reads in check send instructions of their
    // own and would lengthen it.
    EXPECT_EQ(log->Lines(), GetParam().sent);
    GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(Edits, NetWareCallsSequence, ::testing::ValuesIn(Edits()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountsTest, ClosedProtocolFileReadsNothingAndWritesNothing) {
    std::int16_t s = 1;
    NetMgt_ServerProtocolDisable(s);
    // Cleared after the protocol is disabled, so that only traffic from the calls below can
    // appear.
    log->Clear();
    UserView v;
    // A marker value: if GetUserData cleared or filled its outputs despite the closed protocol,
    // the comparison would show it.
    v.fullName = "unchanged";
    GetUserData("JOE", v.fullName, v.groups, v.groupCount, v.supervisor);
    EXPECT_EQ(v.fullName, "unchanged");
    PutUserData("JOE", "", "X", "", {"SALES"}, 1, -1, -1);
    PutGroupData("STAFF", "X", {"ANN"}, 1);
    // The refusal is reported through LastResult and not by an exception. The empty log and the
    // read count together show that neither instructions nor reads took place.
    EXPECT_EQ(LastResult, 66);
    EXPECT_TRUE(log->Lines().empty());
    EXPECT_EQ(log->ReadCount(), 0);
}

TEST_F(AccountsTest, SetOverSeveralSegmentsIsReadWhole) {
    // 40 groups: the user's GROUPS_I'M_IN spans two 128-byte segments.
    for (int g = 0; g < 40; ++g) {
        // Starting at 100 keeps the numbers at three digits, so that alphabetical and numerical
        // order agree and the first and last names are G100 and G139. An object id takes 4 bytes,
        // so 40 groups need 160: 32 ids fill the first segment and 8 go into the second.
        const std::string name = "G" + std::to_string(100 + g);
        ASSERT_TRUE(CreateGroupObject(name));
        NetMgtAddUserToGroup(SelectedServer, "ANN", name);
    }
    const UserView v = ReadUser("ANN");
    EXPECT_EQ(v.groupCount, 40);
    EXPECT_EQ(Trimmed(v.groups).front(), "G100");
    EXPECT_EQ(Trimmed(v.groups).back(), "G139");
}

// The connection drops at each step of a save in turn: the error reaches the
// caller, and LastSave says exactly which steps reached the server.
TEST_F(AccountsTest, DroppedConnectionMidSaveTellsWhatWasDone) {
    NetMgt_GetGroupList(SelectedServer);  // SALES, STAFF
    // Instructions per step: full name 3 (look-up, scan, write), equivalence 2, then one per group.
    const std::vector<std::pair<int, std::size_t>> failAtWriteToDone = {{1, 0}, {3, 0}, {4, 1}, {6, 2}, {7, 3}, {8, 4}};
    for (const auto& [failAt, done] : failAtWriteToDone) {
        SCOPED_TRACE("failing write " + std::to_string(failAt));
        log->Clear();
        log->FailWritesFrom(failAt);
        EXPECT_THROW(PutUserData("JOE", "", "Joe Bloggs", "", {"SALES"}, 1, -1, 0), RaisedError);
        // Zero switches the failure off again. The trace is reset as well, because the error cut
        // the traced calls short and the next round should start from an empty one.
        log->FailWritesFrom(0);
        ResetTraceForTests();
        // The plan is complete even if the very first instruction fails: full name, equivalence,
        // two groups to leave and one to join. ASSERT stops the test here, since the indexes used
        // further down rely on this size.
        ASSERT_EQ(LastSave().steps.size(), 5u);
        EXPECT_EQ(LastSave().done, done);
        EXPECT_FALSE(LastSave().Finished());
    }
    // The loop has by now taken JOE out of both groups, yet the plan still holds two steps for
    // leaving, because it follows the loaded group list and not his memberships. Steps 2 and 3 are
    // therefore the removals, and step 4 is the joining of SALES.
    PutUserData("JOE", "", "Joe Bloggs", "", {"SALES"}, 1, -1, 0);
    EXPECT_TRUE(LastSave().Finished());
    EXPECT_EQ(LastSave().steps[2].kind, SaveStep::LeaveGroup);
    EXPECT_EQ(LastSave().steps[4].name, "SALES");
}

// After a save that stopped, only what the user changed is named, by what
// the save left on the server. JOE is "Joe Bloggs", in STAFF, no
// equivalence; the group steps are: out of SALES, out of STAFF, then in.
struct ReportCase {
    const char* name;
    const char* fullName;  // sent
    Lines groups;          // chosen
    // Must agree with fullName: true only where that differs from "Joe Bloggs", the name JOE
    // starts with.
    bool fullNameChanged;
    int failAt;  // 0: the save ends
    // Both lists use the wording of Described. A group to join is expected before one to leave,
    // the reverse of the order in which the save works.
    Lines saved;
    Lines unsaved;
};

class SaveReportOf : public AccountsTest, public ::testing::WithParamInterface<ReportCase> {};

// Turns steps into short texts, so that a failed comparison prints something readable. The group's
// name is added only for the two group kinds.
Lines Described(const std::vector<SaveStep>& steps) {
    Lines out;
    for (const SaveStep& step : steps) {
        switch (step.kind) {
        case SaveStep::FullName: out.push_back("full name"); break;
        case SaveStep::Equivalence: out.push_back("equivalence"); break;
        case SaveStep::LeaveGroup: out.push_back("out of " + step.name); break;
        case SaveStep::JoinGroup: out.push_back("into " + step.name); break;
        }
    }
    return out;
}

TEST_P(SaveReportOf, OnlyChangesAreNamed) {
    const ReportCase& c = GetParam();
    NetMgt_GetGroupList(SelectedServer);  // SALES, STAFF
    log->FailWritesFrom(c.failAt);
    try {
        PutUserData("JOE", "", c.fullName, "", c.groups, static_cast<std::int16_t>(c.groups.size()), -1, 0);
        // Reached only if the save ran through, so a case that was meant to fail is caught here;
        // the check in the handler catches the opposite, an error where none was planned.
        EXPECT_EQ(c.failAt, 0);
    } catch (const RaisedError&) {
        EXPECT_NE(c.failAt, 0);
        ResetTraceForTests();
    }
    log->FailWritesFrom(0);
    // Describes the user's change, not the save's steps: whether the full name changed, that the
    // equivalence did not, the groups JOE had before, and those chosen. The report sets this
    // against LastSave, so the save must have run first.
    const SaveReport report = ReportLastSave({c.fullNameChanged, false, {"STAFF"}, c.groups});
    EXPECT_EQ(Described(report.saved), c.saved);
    EXPECT_EQ(Described(report.unsaved), c.unsaved);
}

// In FailsOnFirstGroup the full name and the equivalence were both written, but saved stays empty
// because neither was a change. In LeftButNotJoined the removal from SALES also got through and is
// not named, since JOE was never in it. In KeptGroupLost, STAFF was left at instruction 7 and
// joining it again failed at 8, so a group the user never touched is reported as unsaved.
INSTANTIATE_TEST_SUITE_P(
    Saves, SaveReportOf,
    ::testing::Values(
        // The first write fails: the unchanged full name and equivalence are not named.
        ReportCase{"FirstWriteFails", "Joe Bloggs", {"SALES"}, false, 1, {}, {"into SALES", "out of STAFF"}},
        ReportCase{"FailsOnFirstGroup", "Joe Bloggs", {"SALES"}, false, 6, {}, {"into SALES", "out of STAFF"}},
        ReportCase{"LeftButNotJoined", "Joe Bloggs", {"SALES"}, false, 8, {"out of STAFF"}, {"into SALES"}},
        ReportCase{"Finished", "Joe Bloggs", {"SALES"}, false, 0, {"into SALES", "out of STAFF"}, {}},
        // A kept group the save took away and never gave back is lost.
        ReportCase{"KeptGroupLost", "Joe Changed", {"STAFF"}, true, 8, {"full name"}, {"into STAFF"}},
        ReportCase{"NothingChangedNothingNamed", "Joe Bloggs", {"STAFF"}, false, 1, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nimbrel::testing
