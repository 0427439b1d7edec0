/*
 * Turns reads and saves of users and groups into runs of management requests to SelectedServer,
 * with results left in LastResult. A read looks up the object's number by name, then uses it to
 * fetch the full name and the member names. A save first lists its steps in lastSave, then sends
 * them in the same order and counts each one as its request returns. Only that count ties the plan
 * to the requests, so the planning and sending loops must stay in step. ReportLastSave later
 * compares the counted steps with the changes made in a window.
 */
#include "admin/core/netware_calls.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "admin/core/global.h"
#include "common/trace.h"
#include "netmgt/objects_accounts.h"
#include "netmgt/objects_lists.h"
#include "netmgt/objects_properties.h"
#include "netmgt/objects_sets.h"
#include "netmgt/server_table.h"

namespace nimbrel::admin {

namespace {

constexpr const char* kModule = "NetWareCalls";

// One record for the whole program: each new Save replaces it, so a caller must read it before the
// next save starts.
SaveProgress lastSave;

// Entry 0 of ServerStructure is never accepted, and the range test must come before the indexing.
bool ProtocolOpen() {
    return SelectedServer > 0 && SelectedServer < static_cast<std::int16_t>(ServerStructure.size()) &&
           ServerStructure[SelectedServer].ProtocolHandle > 0;
}

std::string HexText(ObjectId id) {
    // Eight hexadecimal digits and the zero fit easily; no padding is added, so 26 gives "1A".
    char text[12];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(id));
    return text;
}

// Segment 1 of an item property, as the windows show it.
std::string ReadItem(ObjectId object, const char* property) {
    // Only this segment is requested; the flag returned in more is not followed up.
    std::int16_t segment = 1;
    std::int16_t more = 0;
    std::string value;
    LastResult = NetMgtReadPropertyValue(SelectedServer, object, property, segment, value, more);
    return value;
}

// Plans the steps first, so that a failure half-way can still say what was left.
class Save {
public:
    // Starting a save wipes the previous plan, so an early return reports nothing as done.
    Save() { lastSave = {}; }
    void Plan(SaveStep::Kind kind, std::string name = {}) { lastSave.steps.push_back({kind, std::move(name)}); }
    // Called after a request returns. A raised transfer failure skips it, which leaves done at the
    // index of the failed step; a result code, even a refusal, does not stop the count.
    void Done() { ++lastSave.done; }
};

}  // namespace

const SaveProgress& LastSave() { return lastSave; }

void ForgetLastSave() { lastSave = {}; }

// Works out each membership from the steps that were sent. Example: before {A, B}, after {B, C},
// and the save fails on joining C after leaving A, B, C and joining B. A is saved as a leave, B is
// not mentioned, and C is unsaved as a join.
SaveReport ReportLastSave(const SaveChanges& changes) {
    // Window lists hold padded entries while the plan holds names cut at the zero, so both sides
    // are reduced to the same form before comparing.
    auto clean = [](const std::string& name) { return TrimBlanks(CutAtZero(name)); };
    auto done = [&](SaveStep::Kind kind, const std::string& name) {
        // Only the first done steps count; the rest were planned but not completed.
        for (std::size_t i = 0; i < lastSave.done && i < lastSave.steps.size(); ++i)
            if (lastSave.steps[i].kind == kind && clean(lastSave.steps[i].name) == name) return true;
        return false;
    };
    SaveReport report;
    auto put = [&](bool reached, SaveStep step) { (reached ? report.saved : report.unsaved).push_back(std::move(step)); };
    if (changes.fullName) put(done(SaveStep::FullName, ""), {SaveStep::FullName, {}});
    if (changes.equivalence) put(done(SaveStep::Equivalence, ""), {SaveStep::Equivalence, {}});
    std::set<std::string> before, after;
    for (const auto& name : changes.membersBefore) before.insert(clean(name));
    for (const auto& name : changes.membersAfter) after.insert(clean(name));
    std::set<std::string> names = before;
    names.insert(after.begin(), after.end());
    for (const std::string& name : names) {
        const bool was = before.count(name) != 0;
        const bool wanted = after.count(name) != 0;
        // Every leave is sent before every join.
        const bool now = done(SaveStep::JoinGroup, name) || (was && !done(SaveStep::LeaveGroup, name));
        // Skips a membership that was kept and is still there. One that was kept but left and not
        // rejoined goes on to the next line, as an unsaved join.
        if (was == wanted && now == wanted) continue;
        put(now == wanted, {wanted ? SaveStep::JoinGroup : SaveStep::LeaveGroup, name});
    }
    return report;
}

void GetSetMemberNames(std::int16_t server, ObjectId object, const std::string& property, NameList& names,
                       std::int16_t& count) {
    names.clear();
    count = 0;
    std::vector<ObjectId> ids;
    LastResult = ReadSetPropertyMembers(server, object, property, ids);
    // Each id adds one entry whatever its name look-up returned, so count matches the set.
    // LastResult ends as that of the last look-up, or of the set read when the set is empty.
    for (ObjectId id : ids) {
        std::string name;
        std::int16_t type = 0;
        LastResult = NetMgtGetObjectName(server, id, name, type);
        names.push_back(name);
    }
    count = static_cast<std::int16_t>(names.size());
}

void GetUserData(const std::string& name, std::string& fullName, NameList& groups, std::int16_t& groupCount,
                 std::int16_t& supervisorEquivalent) {
    if (!ProtocolOpen()) return;
    TraceScope trace(kModule, "GetUserData - Nimbrel 4.0 and up");
    ObjectId user = 0;
    LastResult = NetMgtGetObjectID(SelectedServer, name, kObjectTypeUser, user);
    fullName = ReadItem(user, kIdentification);
    GetSetMemberNames(SelectedServer, user, kGroupsImIn, groups, groupCount);
    ObjectId supervisor = 0;
    LastResult = NetMgtGetObjectID(SelectedServer, "SUPERVISOR", kObjectTypeUser, supervisor);
    // Equivalence is stored as membership: the supervisor's object number sits in the user's
    // SECURITY_EQUALS set. A result of -1 means it was found.
    const std::int16_t inSet = NetMgtIsObjectInSet(SelectedServer, user, kSecurityEquals, supervisor);
    LastResult = inSet;
    // The flag is -1 or 0. SupervisorUser itself counts as equivalent even when the set does not
    // list it.
    supervisorEquivalent =
        (inSet == -1 || TrimBlanks(name) == TrimBlanks(SupervisorUser)) ? std::int16_t{-1} : std::int16_t{0};
}

void PutUserData(const std::string& name, const std::string& /*homeDirectory*/, const std::string& fullName,
                 const std::string& /*loginScript*/, const std::vector<std::string>& memberGroups,
                 std::int16_t count, std::int16_t rewriteGroups, std::int16_t supervisorEquivalent) {
    // Must come before the protocol check: if that returns early, LastSave is empty instead of
    // describing an older save.
    Save save;
    if (!ProtocolOpen()) return;
    TraceScope trace(kModule, "PutUserData");
    const bool isSupervisor = TrimBlanks(CutAtZero(name)) == "SUPERVISOR";
    // With two groups in GroupList and one chosen group the plan has 2 + 2 + 1 = 5 steps. A
    // failure in the second leave finds done at 3, and steps[3] is that leave.
    save.Plan(SaveStep::FullName);
    save.Plan(SaveStep::Equivalence);
    // Guards against a count larger than the list: 5 with three entries gives 3. A negative count
    // makes the join loops run zero times.
    const int members = std::min<int>(count, static_cast<int>(memberGroups.size()));
    if (rewriteGroups) {
        for (int g = 1; g <= GroupCount; ++g) save.Plan(SaveStep::LeaveGroup, CutAtZero(GroupList[g]));
        for (int m = 0; m < members; ++m) save.Plan(SaveStep::JoinGroup, CutAtZero(memberGroups[m]));
    }

    ObjectId user = 0;
    LastResult = NetMgtGetObjectID(SelectedServer, name, kObjectTypeUser, user);
    LastResult = NetMgt_Write_PropertyValue(SelectedServer, name, kObjectTypeUser, user, kIdentification, fullName);
    save.Done();
    ObjectId supervisor = 0;
    LastResult = NetMgtGetObjectID(SelectedServer, "SUPERVISOR", kObjectTypeUser, supervisor);
    // SUPERVISOR is never made equivalent to itself; for that name the request is always the
    // removal, whatever the flag says.
    if (!isSupervisor && supervisorEquivalent)
        NetMgtAddObjectToSet(SelectedServer, user, supervisor, kSecurityEquals);
    else
        LastResult = NetMgtDeleteObjectFromSet(SelectedServer, user, supervisor, kSecurityEquals);
    save.Done();
    // Without a group rewrite the plan held just the two steps above, so the save is already
    // finished here.
    if (!rewriteGroups) return;
    // Out of every group first, so an empty member list leaves the user in none.
    for (int g = 1; g <= GroupCount; ++g) {
        LastResult = NetMgtDeleteUserFromGroup(SelectedServer, name, GroupList[g]);
        save.Done();
    }
    // Must follow all the leaves, since GroupList may hold the chosen groups too and a later leave
    // would undo the join.
    for (int m = 0; m < members; ++m) {
        LastResult = NetMgtAddUserToGroup(SelectedServer, name, memberGroups[m]);
        save.Done();
    }
}

bool CreateUserAccount(const std::string& name, const std::string& homeDirectory, std::int16_t supervisor,
                       bool* sent) {
    TraceScope trace(kModule, "CreateUserAccount");
    LastResult = NetMgtCreateUserAccount(SelectedServer, name, "", homeDirectory, supervisor);
    // This request counts as sent only on -1, whereas CreateGroupObject expects 0.
    if (LastResult != -1) return false;
    // Set before the look-up, so it stays true if the look-up raises. It is never set to false
    // here; the caller must initialise it.
    if (sent) *sent = true;
    ObjectId user = 0;
    LastResult = NetMgtGetObjectID(SelectedServer, name, kObjectTypeUser, user);
    return user != 0;
}

bool CreateGroupObject(const std::string& name, bool* sent) {
    TraceScope trace(kModule, "CreateGroupObject");
    LastResult = NetMgtCreateGroup(SelectedServer, name);
    if (LastResult != 0) return false;
    if (sent) *sent = true;
    // Starts at 0 so that a look-up that fills in nothing reads as "not created".
    ObjectId group = 0;
    LastResult = NetMgtGetObjectID(SelectedServer, name, kObjectTypeGroup, group);
    return group != 0;
}

void GetGroupData(const std::string& name, std::string& fullName, NameList& members, std::int16_t& memberCount,
                  std::string& groupIdText) {
    if (!ProtocolOpen()) return;
    ObjectId group = 0;
    LastResult = NetMgtGetObjectID(SelectedServer, name, kObjectTypeGroup, group);
    fullName = ReadItem(group, kIdentification);
    GetSetMemberNames(SelectedServer, group, kGroupMembers, members, memberCount);
    groupIdText = HexText(group);
}

void PutGroupData(const std::string& name, const std::string& fullName, const std::vector<std::string>& members,
                  std::int16_t count) {
    Save save;
    TraceScope trace(kModule, "PutGroupData");
    // Limits the joins to entries that exist, as in PutUserData.
    const int n = std::min<int>(count, static_cast<int>(members.size()));
    save.Plan(SaveStep::FullName);
    // UserList is read from index 1 to UserCount. This loop and the next must match the sending
    // loops below in order and number.
    for (int u = 1; u <= UserCount; ++u) save.Plan(SaveStep::LeaveGroup, CutAtZero(UserList[u].Name));
    for (int m = 0; m < n; ++m) save.Plan(SaveStep::JoinGroup, CutAtZero(members[m]));

    LastResult = NetMgt_Write_PropertyValue(SelectedServer, name, kObjectTypeGroup, 0, kIdentification, fullName);
    save.Done();
    // Every listed user is removed, member or not, so the joins that follow define the membership
    // of those users.
    for (int u = 1; u <= UserCount; ++u) {
        LastResult = NetMgtDeleteUserFromGroup(SelectedServer, UserList[u].Name, name);
        save.Done();
    }
    for (int m = 0; m < n; ++m) {
        LastResult = NetMgtAddUserToGroup(SelectedServer, members[m], name);
        save.Done();
    }
}

}  // namespace nimbrel::admin
