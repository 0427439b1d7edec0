// users, user, groups, group.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "admin/core/global.h"
#include "admin/core/home_directory.h"
#include "admin/core/netware_calls.h"
#include "cli/accounts.h"
#include "cli/cli_error.h"
#include "cli/confirm.h"
#include "cli/context.h"
#include "cli/credentials.h"
#include "cli/describe.h"
#include "cli/interrupt.h"
#include "cli/option_check.h"
#include "cli/server_status.h"
#include "cli/volume_list.h"
#include "common/codepage.h"
#include "common/error.h"
#include "netmgt/objects_accounts.h"
#include "netmgt/objects_lists.h"
#include "netmgt/objects_properties.h"
#include "netmgt/objects_sets.h"

namespace nimbrel::cli {

namespace {

constexpr std::size_t kUserNameLimit = 47;
constexpr std::size_t kHomeFolderCharacters = 8;
constexpr const char* kSupervisor = "SUPERVISOR";

// Takes the name from the second word, after the server. RunUser and RunGroup call it before they
// select the server, so a bad name costs no login. The upper-case form is what later comparisons,
// such as the one with SUPERVISOR, rely on.
std::string ObjectName(const Args& args, const char* what) {
    std::string name = UpperName(Word(args, 1, what));
    if (name.empty() || name.size() > kUserNameLimit)
        throw UsageError(std::string(what) + " must have 1 to 47 characters");
    return name;
}

Json NameArray(const std::vector<std::string>& names) {
    Json list = Json::Array();
    for (const auto& n : names) list.Add(n);
    return list;
}

// An empty list gives "-", so the printed pair never has a blank value; the JSON side uses
// NameArray and gets an empty array instead.
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& n : names) text += (text.empty() ? "" : " ") + n;
    return text.empty() ? "-" : text;
}

std::string ReadHomeDirectory(Context& c, ObjectId user) {
    std::int16_t segment = 1, more = 0;
    std::string value;
    // A nonzero status gives an empty text, not an error, so ShowUser still prints the rest of the
    // user.
    if (NetMgtReadPropertyValue(c.Index(), user, "HOMEDIRPATH", segment, value, more) != 0) return "";
    return Clean(value);
}

// A user as the server holds it at the time of the read. The changing verbs read it before a
// write, to keep what was not asked to change, and again afterwards, to check the result.
struct UserData {
    std::string fullName;
    std::vector<std::string> groups;
    bool supervisor = false;
};

UserData ReadUser(const std::string& name) {
    UserData d;
    admin::NameList groups;
    std::int16_t count = 0, equivalent = 0;
    // The call takes no server index: it works on the server chosen by SelectForAccounts, which
    // must have run first.
    admin::GetUserData(name, d.fullName, groups, count, equivalent);
    d.fullName = Clean(d.fullName);
    // The count says how many entries of the list are filled, so it has to go along with the
    // names.
    d.groups = CleanNames(groups, count);
    d.supervisor = equivalent != 0;
    return d;
}

// Reads a group's members and, where the caller passes a pointer, its full name and ID text. All
// three come from one request, so a caller that needs only the members can leave the others out at
// no loss.
std::vector<std::string> ReadMembers(const std::string& group, std::string* fullName = nullptr,
                                     std::string* idText = nullptr) {
    std::string full, id;
    admin::NameList members;
    std::int16_t count = 0;
    admin::GetGroupData(group, full, members, count, id);
    if (fullName) *fullName = Clean(full);
    if (idText) *idText = id;
    return CleanNames(members, count);
}

// An exact comparison, case included. Callers pass names that went through UpperName.
bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// ---------------------------------------------------------------- users

void RunUsers(Context& c) {
    NoMoreWords(c.args, 1);
    Session& s = c.Login();
    std::int16_t index = s.Index();
    // The administrator's list: every user with the home directory.
    UserListReadsHomeDirectories = true;
    // Fills the globals UserList and UserCount, which the loop below reads; the switch for home
    // directories must be set before it.
    NetMgt_GetUserList(index);
    CheckInterrupted();  // the scan stops early on Ctrl-C; a cut list is never printed
    Table table{{"USER", "HOME DIRECTORY"}, {}};
    Json list = Json::Array();
    // The list counts from 1: with UserCount 3 the entries are 1, 2 and 3, and entry 0 is not
    // used.
    for (int i = 1; i <= UserCount; ++i) {
        const auto& u = UserList[static_cast<std::size_t>(i)];
        std::string name = Clean(u.Name);
        // An entry with nothing left after cleaning is dropped from both the table and the JSON
        // list, so the two stay in step.
        if (name.empty()) continue;
        std::string home = Clean(u.HomeDirectory);
        table.rows.push_back({name, home});
        Json j = Json::Object();
        j.Set("name", name);
        j.Set("homeDirectory", home);
        list.Add(std::move(j));
    }
    c.out.Doc().Set("server", s.ServerName());
    c.out.Doc().Set("users", std::move(list));
    table.Print(c.out.Text());
}

// Also the closing step of SetUser, which prints the user as read back from the server. The home
// directory is looked up by object ID, the other data by name.
void ShowUser(Context& c, const std::string& name) {
    ObjectId id = RequireObject(c, name, kObjectTypeUser);
    UserData d = ReadUser(name);
    std::string home = ReadHomeDirectory(c, id);
    Json j = Json::Object();
    j.Set("name", name);
    // The cast makes a negative ID show as its 32-bit pattern: -1 becomes FFFFFFFF.
    j.Set("id", Hex(static_cast<std::uint32_t>(id)));
    j.Set("fullName", d.fullName);
    j.Set("homeDirectory", home);
    j.Set("supervisorEquivalent", d.supervisor);
    j.Set("groups", NameArray(d.groups));
    c.out.Doc().Set("user", std::move(j));
    PrintPairs(c.out.Text(), {{"User", name},
                              {"Object ID", Hex(static_cast<std::uint32_t>(id))},
                              {"Full name", d.fullName},
                              {"Home directory", home},
                              {"Supervisor equivalent", d.supervisor ? "yes" : "no"},
                              {"Groups", Joined(d.groups)}});
}

// Turns the two flags into the value the server calls take, -1 for yes and 0 for no. Without a
// flag the current state is kept: AddUser passes false, so a new user gets 0, while SetUser passes
// what it read, so an equivalent user stays at -1.
std::int16_t SupervisorOption(const Args& args, bool current) {
    if (args.Flag("supervisor") && args.Flag("no-supervisor"))
        throw UsageError("--supervisor and --no-supervisor cannot both be given");
    if (args.Flag("supervisor")) return -1;
    if (args.Flag("no-supervisor")) return 0;
    return current ? -1 : 0;
}

// Everything that can be refused is tested before anything is made: the name, the path, the volume
// and the flags. Then come the folders, the account, and last the full name.
void AddUser(Context& c, const std::string& name) {
    NoMoreWords(c.args, 3);
    if (ObjectExists(c, name, kObjectTypeUser)) throw Refused("User " + name + " already exists.");
    // Without --home the folder is the start of the name: ALEXANDRA has nine letters and gets
    // SYS:\ALEXANDR.
    std::string typed = c.args.Value("home").value_or("SYS:\\" + Utf8Left(name, kHomeFolderCharacters));
    CheckHomeOption(typed);
    auto plan = admin::PlanHomeDirectory(c.session->ServerName(), typed);
    // No plan comes back for a path without a volume, and the later steps read plan's volume and
    // path.
    if (!plan) throw UsageError("--home must name a volume, such as SYS:\\HOME\\" + name);
    // The server stores any path it is given; a volume it does not have would
    // leave the user with a home directory nobody can reach.
    FindVolume(c.Index(), plan->volume);
    std::int16_t supervisor = SupervisorOption(c.args, false);
    std::vector<std::string> created;
    try {
        // The folders come first, so a failure here ends the verb before an account exists that
        // points to a missing directory.
        created = admin::CreateHomeFolders(*plan);
    } catch (const RaisedError& e) {
        throw TransferError("cannot make the home directory's folders: " + e.Description(), e.Number());
    }
    // Lists just the folders this call had to make.
    for (const auto& folder : created) c.out.Note("created folder " + folder);
    // The account starts with an empty password; the closing message tells how to set one.
    NetMgtCreateUserAccount(c.Index(), name, "", plan->path, supervisor);
    // The create answers nothing; its refusal is the server's last status,
    // read before the check below can put a status of its own there.
    const std::int32_t status = LastServerStatus(c.Index());
    if (!ObjectExists(c, name, kObjectTypeUser)) RefuseWith("The server did not create user " + name + ".", status);
    // The create request has no place for a full name, so it needs a second write. That write
    // repeats the path and the supervisor value, and has an empty group list with count 0.
    if (auto full = c.args.Value("full-name"))
        admin::PutUserData(name, plan->path, *full, "", {}, 0, 0, supervisor);
    c.out.Doc().Set("homeDirectory", plan->path);
    c.out.Text() << "user " << name << " created, home directory " << plan->path
                 << " (no password yet: nimbrel user " << c.session->ServerName() << " " << name << " passwd)\n";
}

void DeleteUser(Context& c, const std::string& name) {
    NoMoreWords(c.args, 3);
    // Both bans are tested before the server is asked anything and before the question is put, so
    // --yes does not get past them.
    if (name == kSupervisor) throw UsageError("You cannot delete user SUPERVISOR.");
    if (name == c.session->UserName()) throw UsageError("You cannot delete yourself from the users list.");
    // A missing user is reported here, before anyone is asked to confirm a deletion.
    RequireObject(c, name, kObjectTypeUser);
    // Proceed gets the question and also the request with its arguments. When it returns false the
    // verb ends without an error and with nothing deleted.
    if (!Proceed(c, "Delete user " + name + " from " + c.session->ServerName() +
                        "? Its trustee rights and group memberships go with it.",
                 {{"NetMgtDeleteUserAccount", {{"server", c.session->ServerName()}, {"user", name}}}}))
        return;
    NetMgtDeleteUserAccount(c.Index(), name);
    // Success is judged by looking the user up again, not by an answer of the delete request.
    if (ObjectExists(c, name, kObjectTypeUser))
        RefuseWith("The server did not delete user " + name + ".", LastServerStatus(c.Index()));
    c.out.Text() << "user " << name << " deleted\n";
}

// The new password is either already in given, read by RunUser before the login, or is asked for
// here once the user is known to exist and the caller is known to have the rights. Nobody types a
// password twice only to be refused.
void ChangePassword(Context& c, const std::string& name, std::optional<std::string> given) {
    NoMoreWords(c.args, 3);
    RequireObject(c, name, kObjectTypeUser);
    // The request carries no old password, which the server takes only from a supervisor.
    if (NetMgtGetIsSupervisorRights(c.Index(), c.session->UserName()) == 0)
        throw Forbidden("only a supervisor (or an equivalent) can set passwords; " + c.session->UserName() + " is not one");
    // Upper case is the form sent, so a password typed as Secret1 is set as SECRET1.
    std::string password = UpperName(given ? *given : NewPassword(c.args, name));
    // The value read before the login is overwritten as soon as its upper-case form exists; that
    // form is overwritten in turn after the request.
    if (given) given->assign(given->size(), '\0');
    // The last status may still hold the result of an earlier call. Taking it before the request
    // keeps such a leftover from being read as a refusal: 5 before and 5 after is no refusal, 0
    // before and 5 after is one.
    std::int32_t before = LastServerStatus(c.Index());
    NetMgtChangePassword(c.Index(), name, "", password);
    password.assign(password.size(), '\0');
    std::int32_t after = LastServerStatus(c.Index());
    // Tested first, so that a name the request could not find gets its own message and not the
    // general one about a refused password.
    if (ChangePasswordLookupResult != 0) RefuseWith("Cannot find user " + name + ".", ChangePasswordLookupResult);
    if (after != before) RefuseWith("The server refused the new password of " + name + ".", after);
    c.out.Text() << "password of " << name << " changed\n";
}

void SetUser(Context& c, const std::string& name) {
    NoMoreWords(c.args, 3);
    RequireObject(c, name, kObjectTypeUser);
    // One write carries both the full name and the supervisor value, so whatever the options leave
    // out is filled from the present state. With --supervisor alone, the old full name is written
    // back unchanged.
    UserData d = ReadUser(name);
    std::string full = c.args.Value("full-name").value_or(d.fullName);
    std::int16_t supervisor = SupervisorOption(c.args, d.supervisor);
    admin::PutUserData(name, "", full, "", {}, 0, 0, supervisor);
    UserData now = ReadUser(name);
    // ReadUser returns cleaned text, so the wanted name is cleaned too; otherwise a difference
    // that cleaning removes would count as a refused change.
    if (now.fullName != Clean(full) || now.supervisor != (supervisor != 0))
        RefuseWith("The server did not take every change of user " + name + ".", LastServerStatus(c.Index()));
    ShowUser(c, name);
}

// With no further word it only lists. The other forms change the groups first and end in the same
// listing.
void UserGroups(Context& c, const std::string& name) {
    RequireObject(c, name, kObjectTypeUser);
    std::string what = c.args.words.size() > 3 ? c.args.words[3] : "";
    std::vector<std::string> wanted;
    if (what == "add" || what == "remove") {
        std::string group = UpperName(Word(c.args, 4, "GROUP"));
        NoMoreWords(c.args, 5);
        // The group must exist before the change is sent, so a mistyped name gets a plain message
        // of its own.
        RequireObject(c, group, kObjectTypeGroup);
        if (what == "add") NetMgtAddUserToGroup(c.Index(), name, group);
        else NetMgtDeleteUserFromGroup(c.Index(), name, group);
        // The outcome is read back: after add the user must be in the group, after remove not.
        // Adding a user who is already a member therefore ends well.
        bool member = Contains(ReadUser(name).groups, group);
        if (member != (what == "add"))
            RefuseWith("The server did not " + what + " " + name + (what == "add" ? " to " : " from ") + group + ".",
                       LastServerStatus(c.Index()));
    } else if (what == "set") {
        // Each name is checked before the first write, so one unknown group leaves the memberships
        // as they were. With no names at all, wanted stays empty and the check further down passes
        // only if the user is then in no group.
        for (std::size_t n = 4; n < c.args.words.size(); ++n) {
            wanted.push_back(UpperName(c.args.words[n]));
            RequireObject(c, wanted.back(), kObjectTypeGroup);
        }
        UserData d = ReadUser(name);
        std::int16_t index = c.Index();
        // Fills the global GroupList, which the write below depends on to find the groups the user
        // must leave.
        NetMgt_GetGroupList(index);
        CheckInterrupted();  // a cut list would leave the user in groups it never listed
        // The -1 goes with a real group list, where the other two calls pass 0 with an empty one.
        // Full name and supervisor state are sent back as read, so that only the groups change.
        admin::PutUserData(name, "", d.fullName, "", wanted, static_cast<std::int16_t>(wanted.size()), -1,
                           d.supervisor ? -1 : 0);
        // Names may be typed in any order and more than once: NIGHT DAY NIGHT becomes DAY NIGHT.
        // The comparison below is entry by entry, so it relies on ReadUser giving its groups in
        // sorted order.
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        if (ReadUser(name).groups != wanted)
            RefuseWith("The server did not take every group of " + name + ".", LastServerStatus(c.Index()));
    } else if (!what.empty()) {
        throw UsageError("unknown '" + what + "': use add GROUP, remove GROUP or set GROUP...");
    }
    // Read once more, so the output shows what the server holds and not what was asked for.
    auto groups = ReadUser(name).groups;
    c.out.Doc().Set("groups", NameArray(groups));
    for (const auto& g : groups) c.out.Text() << g << '\n';
}

// Words 1 and 2 are the name and the action, and an action's own words begin at 3. Checks that
// need no server come first, then the selection, then one branch for the action.
void RunUser(Context& c) {
    std::string name = ObjectName(c.args, "user NAME");
    std::string what = c.args.words.size() > 2 ? c.args.words[2] : "show";
    // Refuses the confirmation options for actions other than delete, which is the only one that
    // asks.
    ConfirmOptionsOnlyFor(c.args, what == "delete", "user " + what);
    // A new password from a file or the environment is checked before the
    // login; one typed on the terminal is asked for after it.
    std::optional<std::string> newPassword;
    if (what == "passwd" && (c.args.Value("new-password-file") || std::getenv(kNewPasswordVariable)))
        newPassword = NewPassword(c.args, name);
    // Must come before the branches: they use c.session, and the admin calls take no server index
    // of their own.
    SelectForAccounts(c);
    c.out.Doc().Set("server", c.session->ServerName());
    c.out.Doc().Set("name", name);
    c.out.Doc().Set("action", what);
    if (what == "show") {
        NoMoreWords(c.args, 3);
        ShowUser(c, name);
    } else if (what == "add") AddUser(c, name);
    else if (what == "delete") DeleteUser(c, name);
    else if (what == "passwd") ChangePassword(c, name, std::move(newPassword));
    else if (what == "set") SetUser(c, name);
    else if (what == "groups") UserGroups(c, name);
    else if (what == "trustees") Trustees(c, kObjectTypeUser, name, 3);
    else throw UsageError("unknown '" + what + "': use show, add, delete, passwd, set, groups or trustees");
}

// ---------------------------------------------------------------- groups

void RunGroups(Context& c) {
    NoMoreWords(c.args, 1);
    Session& s = c.Login();
    std::int16_t index = s.Index();
    NetMgt_GetGroupList(index);
    // As in RunUsers, a scan cut short by Ctrl-C must not be printed as if it were the whole list.
    CheckInterrupted();
    Json list = Json::Array();
    Table table{{"GROUP"}, {}};
    // GroupList counts from 1 like UserList.
    for (int i = 1; i <= GroupCount; ++i) {
        std::string name = Clean(GroupList[static_cast<std::size_t>(i)]);
        if (name.empty()) continue;
        list.Add(name);
        table.rows.push_back({name});
    }
    c.out.Doc().Set("server", s.ServerName());
    c.out.Doc().Set("groups", std::move(list));
    table.Print(c.out.Text());
}

void ShowGroup(Context& c, const std::string& name) {
    // Called for its error on a missing group; the ID shown below is the text that comes with the
    // group data.
    RequireObject(c, name, kObjectTypeGroup);
    std::string full, id;
    auto members = ReadMembers(name, &full, &id);
    Json j = Json::Object();
    j.Set("name", name);
    j.Set("id", id);
    j.Set("fullName", full);
    j.Set("members", NameArray(members));
    c.out.Doc().Set("group", std::move(j));
    PrintPairs(c.out.Text(), {{"Group", name}, {"Group ID", id}, {"Full name", full}, {"Members", Joined(members)}});
}

void AddGroup(Context& c, const std::string& name) {
    NoMoreWords(c.args, 3);
    if (ObjectExists(c, name, kObjectTypeGroup)) throw Refused("Group " + name + " already exists.");
    // The call reports success itself, so there is no second lookup as there is after creating a
    // user.
    if (!admin::CreateGroupObject(name))
        RefuseWith("The server did not create group " + name + ".", LastServerStatus(c.Index()));
    // The full name is a separate property, written only when the option is given.
    if (auto full = c.args.Value("full-name"))
        NetMgt_Write_PropertyValue(c.Index(), name, kObjectTypeGroup, 0, admin::kIdentification, *full);
    c.out.Text() << "group " << name << " created\n";
}

void DeleteGroup(Context& c, const std::string& name) {
    NoMoreWords(c.args, 3);
    RequireObject(c, name, kObjectTypeGroup);
    // The members are read just for their count, so the question shows how many users the deletion
    // touches.
    if (!Proceed(c, "Delete group " + name + " from " + c.session->ServerName() + " (" +
                        Counted(static_cast<long long>(ReadMembers(name).size()), "member") + ")?",
                 {{"NetMgtDeleteGroup", {{"server", c.session->ServerName()}, {"group", name}}}}))
        return;
    NetMgtDeleteGroup(c.Index(), name);
    // As with users, the deletion counts as done only when the group can no longer be found.
    if (ObjectExists(c, name, kObjectTypeGroup))
        RefuseWith("The server did not delete group " + name + ".", LastServerStatus(c.Index()));
    c.out.Text() << "group " << name << " deleted\n";
}

// The same change as UserGroups seen from the group: name is the group here and the words after
// the action are users.
void GroupMembers(Context& c, const std::string& name) {
    RequireObject(c, name, kObjectTypeGroup);
    std::string what = c.args.words.size() > 3 ? c.args.words[3] : "";
    if (what == "add" || what == "remove") {
        std::string user = UpperName(Word(c.args, 4, "USER"));
        NoMoreWords(c.args, 5);
        RequireObject(c, user, kObjectTypeUser);
        // Both requests take the user first and the group second, so name moves to the last place.
        if (what == "add") NetMgtAddUserToGroup(c.Index(), user, name);
        else NetMgtDeleteUserFromGroup(c.Index(), user, name);
        if (Contains(ReadMembers(name), user) != (what == "add"))
            RefuseWith("The server did not " + what + " " + user + (what == "add" ? " to " : " from ") + name + ".",
                       LastServerStatus(c.Index()));
    } else if (what == "set") {
        std::vector<std::string> wanted;
        // Again no write happens until each user has been found.
        for (std::size_t n = 4; n < c.args.words.size(); ++n) {
            wanted.push_back(UpperName(c.args.words[n]));
            RequireObject(c, wanted.back(), kObjectTypeUser);
        }
        std::string full;
        // Only the full name is wanted: PutGroupData writes it together with the members, so
        // leaving it empty would send an empty name.
        ReadMembers(name, &full);
        std::int16_t index = c.Index();
        // Fills the global UserList, by which the write finds members to remove.
        NetMgt_GetUserList(index);
        CheckInterrupted();  // a cut list would leave members it never listed in the group
        admin::PutGroupData(name, full, wanted, static_cast<std::int16_t>(wanted.size()));
        // Brought to sorted order without duplicates for the comparison with the members read
        // back. It is done after the write, which gets the names as typed.
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        if (ReadMembers(name) != wanted)
            RefuseWith("The server did not take every member of " + name + ".", LastServerStatus(c.Index()));
    } else if (!what.empty()) {
        throw UsageError("unknown '" + what + "': use add USER, remove USER or set USER...");
    }
    // Shows the membership after the change, or the present one when no action was given.
    auto members = ReadMembers(name);
    c.out.Doc().Set("members", NameArray(members));
    for (const auto& m : members) c.out.Text() << m << '\n';
}

// Built like RunUser: name, action and confirmation options are checked before the server is
// selected. Trustees is shared with users and told apart by the object type.
void RunGroup(Context& c) {
    std::string name = ObjectName(c.args, "group NAME");
    std::string what = c.args.words.size() > 2 ? c.args.words[2] : "show";
    ConfirmOptionsOnlyFor(c.args, what == "delete", "group " + what);
    SelectForAccounts(c);
    c.out.Doc().Set("server", c.session->ServerName());
    c.out.Doc().Set("name", name);
    c.out.Doc().Set("action", what);
    if (what == "show") {
        NoMoreWords(c.args, 3);
        ShowGroup(c, name);
    } else if (what == "add") AddGroup(c, name);
    else if (what == "delete") DeleteGroup(c, name);
    else if (what == "members") GroupMembers(c, name);
    else if (what == "trustees") Trustees(c, kObjectTypeGroup, name, 3);
    else throw UsageError("unknown '" + what + "': use show, add, delete, members or trustees");
}

}  // namespace

// Appends four verbs. An entry holds the name, a summary, the usage text, the function to run, the
// names of the options the verb takes, and examples. The two listing verbs have no options of
// their own.
void AddAccountVerbs(std::vector<Verb>& verbs) {
    verbs.push_back({"users", "the users of a server",
                     "Usage: nimbrel users SERVER\n"
                     "List the server's users (sorted) with their home directories.\n",
                     RunUsers, true, "",
                     "  nimbrel users AURORA --user supervisor\n" "  nimbrel users AURORA --format tsv --no-headers | cut -f1\n"});
    // The help repeats rules kept in the code above, such as the 8 characters of the default
    // folder and the ban on deleting SUPERVISOR, so a change there needs one here.
    verbs.push_back({"user", "one user: show, add, delete, passwd, set, groups, trustees",
                     "Usage: nimbrel user SERVER NAME [show]\n"
                     "       nimbrel user SERVER NAME add [--home VOL:\\PATH] [--full-name TEXT] [--supervisor]\n"
                     "       nimbrel user SERVER NAME delete [--yes|--dry-run]\n"
                     "       nimbrel user SERVER NAME passwd [--new-password-file FILE] [--empty-password]\n"
                     "       nimbrel user SERVER NAME set [--full-name TEXT] [--supervisor|--no-supervisor]\n"
                     "       nimbrel user SERVER NAME groups [add GROUP | remove GROUP | set GROUP...]\n"
                     "       nimbrel user SERVER NAME trustees [set VOLUME none|read|write]\n"
                     "Names are upper-cased.\n"
                     "  show      object ID, full name, home directory, supervisor equivalence, groups\n"
                     "  add       create the user (no password yet) with the home directory --home\n"
                     "            (default SYS:\\ and the first 8 characters of the name; the last\n"
                     "            folder is cut to 8 characters; missing folders above it are made)\n"
                     "  delete    delete the user (never SUPERVISOR, never the user logged in)\n"
                     "  passwd    set a new password: NIMBREL_NEW_PASSWORD, --new-password-file, or\n"
                     "            typed twice on a terminal; sent in upper case; needs a supervisor\n"
                     "  set       change the full name or the supervisor security equivalence\n"
                     "  groups    list the user's groups, or change them (set: exactly these)\n"
                     "  trustees  the user's rights per volume (none, read = 69, write = 255), or\n"
                     "            set one volume's trustee entry\n",
                     RunUser, true, "home full-name supervisor no-supervisor new-password-file empty-password yes dry-run",
                     "  nimbrel user AURORA pete add --home SYS:\\USERS\\PETE --full-name \"Pete Brown\"\n" "  NIMBREL_NEW_PASSWORD=secret nimbrel user AURORA pete passwd\n" "  nimbrel user AURORA pete delete --dry-run\n"});
    // RunGroups prints entries in the order of GroupList and does no sorting itself, so the order
    // promised here comes from the scan.
    verbs.push_back({"groups", "the groups of a server",
                     "Usage: nimbrel groups SERVER\nList the server's groups (sorted).\n", RunGroups, true, "",
                     "  nimbrel groups AURORA\n" "  nimbrel groups AURORA --json\n"});
    verbs.push_back({"group", "one group: show, add, delete, members, trustees",
                     "Usage: nimbrel group SERVER NAME [show]\n"
                     "       nimbrel group SERVER NAME add [--full-name TEXT]\n"
                     "       nimbrel group SERVER NAME delete [--yes|--dry-run]\n"
                     "       nimbrel group SERVER NAME members [add USER | remove USER | set USER...]\n"
                     "       nimbrel group SERVER NAME trustees [set VOLUME none|read|write]\n"
                     "Names are upper-cased.\n"
                     "  show      group ID, full name, members\n"
                     "  members   list the members, or change them (set: exactly these users)\n"
                     "  trustees  as for nimbrel user\n",
                     RunGroup, true, "full-name yes dry-run",
                     "  nimbrel group AURORA night add --full-name \"Night shift\"\n" "  nimbrel group AURORA night members set john mary\n" "  nimbrel group AURORA night delete --yes\n"});
}

}  // namespace nimbrel::cli
