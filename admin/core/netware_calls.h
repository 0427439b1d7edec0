// Module NetWareCalls: users and groups of the selected server read from and
// written to its object database as sequences of management requests. Every
// request's result goes to LastResult; nothing is shown to the user here.
// Transfer failures of the protocol file are raised (RaisedError) to the
// caller; LastSave tells which steps of a write were done before it.
//
// Plain C++ without Qt: the administrator's windows and the nimbrel command
// both use it. Set SelectedServer (admin/core/global.h) first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "netmgt/objects_names.h"

namespace nimbrel::admin {

constexpr const char* kIdentification = "IDENTIFICATION";
constexpr const char* kGroupsImIn = "GROUPS_I'M_IN";
constexpr const char* kGroupMembers = "GROUP_MEMBERS";
constexpr const char* kSecurityEquals = "SECURITY_EQUALS";

// A name list: names in 48-character entries (the name, its zero character,
// blanks), entry n at [n - 1].
using NameList = std::vector<std::string>;

// Names of the members of a set property of an object, segment by segment.
void GetSetMemberNames(std::int16_t server, ObjectId object, const std::string& property, NameList& names,
                       std::int16_t& count);

// Full name, groups and supervisor security equivalence of a user. Nothing
// (the outputs untouched) when the selected server's protocol file is closed.
void GetUserData(const std::string& name, std::string& fullName, NameList& groups, std::int16_t& groupCount,
                 std::int16_t& supervisorEquivalent);

// Writes the full name and the supervisor equivalence; when rewriteGroups is
// set, takes the user out of every group of GroupList and puts it into
// memberGroups[0 .. count - 1]. homeDirectory and loginScript are not sent.
// Nothing when the protocol file is closed.
void PutUserData(const std::string& name, const std::string& homeDirectory, const std::string& fullName,
                 const std::string& loginScript, const std::vector<std::string>& memberGroups, std::int16_t count,
                 std::int16_t rewriteGroups, std::int16_t supervisorEquivalent);

// Full name, members and the object number as upper-case hexadecimal text.
// Nothing when the protocol file is closed.
void GetGroupData(const std::string& name, std::string& fullName, NameList& members, std::int16_t& memberCount,
                  std::string& groupIdText);

// Writes the full name and the whole membership: every user of UserList is
// taken out of the group, then members[0 .. count - 1] are put in.
void PutGroupData(const std::string& name, const std::string& fullName, const std::vector<std::string>& members,
                  std::int16_t count);

// Creating objects, as the information windows do on Create. The creation
// requests read nothing back, so each is followed by a look-up: true when the
// server now holds the object (a refusal would otherwise pass for success).
// sent (when given) becomes true once the creation request has gone out, so a
// transfer failure after it can tell that the object may exist.
bool CreateUserAccount(const std::string& name, const std::string& homeDirectory, std::int16_t supervisor,
                       bool* sent = nullptr);
bool CreateGroupObject(const std::string& name, bool* sent = nullptr);

// The steps of the last PutUserData / PutGroupData and how many of them were
// sent: after a transfer failure it tells what reached the server and what
// did not (steps[done] is the one that failed).
struct SaveStep {
    enum Kind { FullName, Equivalence, LeaveGroup, JoinGroup };
    Kind kind;
    std::string name;  // the group (LeaveGroup / JoinGroup of a user) or the user (of a group)
};
struct SaveProgress {
    std::vector<SaveStep> steps;
    std::size_t done = 0;
    bool Finished() const { return done == steps.size(); }
};
const SaveProgress& LastSave();
// Nothing planned, nothing done: before a save that may fail ahead of PutUserData.
void ForgetLastSave();

// What the user changed in a window before the save: the full name, the
// supervisor equivalence, and the memberships (a user's groups or a group's
// users) as loaded and as chosen.
struct SaveChanges {
    bool fullName = false;
    bool equivalence = false;
    std::vector<std::string> membersBefore;
    std::vector<std::string> membersAfter;
};
// Those changes split by whether the last save put them on the server. A
// field the user did not change is never named; a membership counts by what
// the save left on the server, so one the user kept but the save took away
// and never gave back is unsaved. Memberships come in name order.
struct SaveReport {
    std::vector<SaveStep> saved;
    std::vector<SaveStep> unsaved;
};
SaveReport ReportLastSave(const SaveChanges& changes);

}  // namespace nimbrel::admin
