// The object database: users, groups, properties in 128-byte segments, sets
// of object IDs, trustee rights and passwords.
#include <algorithm>

#include "server/engine/engine_state.h"
#include "server/engine/request_check.h"

namespace nimbrel::sim {

namespace {

// A segment holds either 128 value bytes or 32 object IDs of four bytes each, so the two sizes
// must change together.
constexpr std::size_t kSegment = 128;
constexpr std::size_t kIdsPerSegment = 32;
// These two are bits of the word in front of a segment that is read: 3 means a set with more
// segments to follow.
constexpr std::uint16_t kSegmentIsSet = 1;
constexpr std::uint16_t kSegmentMore = 2;
constexpr std::uint16_t kPropertyFlagSet = 2;
constexpr std::uint16_t kAllRights = 0x1FF;
constexpr std::uint16_t kAnyType = 0xFFFF;
// Passed as the last ID to begin a scan. It needs its own test in ScanObject, since no ID is
// greater than it.
constexpr std::uint32_t kScanFromStart = 0xFFFFFFFF;

const char* const kGroupsImIn = "GROUPS_I'M_IN";
const char* const kGroupMembers = "GROUP_MEMBERS";
const char* const kSecurityEquals = "SECURITY_EQUALS";
const char* const kHomeDirPath = "HOMEDIRPATH";

// Property names are map keys, so each must be folded the same way before lookup. "homedirpath  "
// finds HOMEDIRPATH, and a field of spaces becomes empty, which the callers that create entries
// refuse.
std::string PropertyName(std::span<const std::uint8_t> rec, std::size_t off) {
    std::string name = Upper(GetText(rec, off, 32));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

std::string ObjectName(std::span<const std::uint8_t> rec, std::size_t off) {
    std::string name = Upper(GetText(rec, off, 48));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// Creates the property if it is missing. One that holds neither IDs nor a value is turned into a
// set; one with contents keeps its kind.
Property& SetProperty(DbObject& o, const std::string& name) {
    Property& p = o.properties[name];
    if (p.ids.empty() && p.value.empty()) {
        p.isSet = true;
        p.flags |= kPropertyFlagSet;
    }
    return p;
}

// False also when the property is missing or is not a set, so callers need no test of their own.
bool InSet(const DbObject& o, const std::string& name, std::uint32_t id) {
    auto it = o.properties.find(name);
    return it != o.properties.end() && it->second.isSet &&
           std::find(it->second.ids.begin(), it->second.ids.end(), id) != it->second.ids.end();
}

// An ID is held once at most, so adding it again changes nothing.
void AddToSet(DbObject& o, const std::string& name, std::uint32_t id) {
    Property& p = SetProperty(o, name);
    if (std::find(p.ids.begin(), p.ids.end(), id) == p.ids.end()) p.ids.push_back(id);
}

// The property itself remains when its last member goes, as an empty set.
void RemoveFromSet(DbObject& o, const std::string& name, std::uint32_t id) {
    auto it = o.properties.find(name);
    if (it == o.properties.end()) return;
    auto& ids = it->second.ids;
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

// Gives the object the next ID and the sets its type needs, so later code finds them in place. The
// returned reference points into the object list and holds until that list grows or shrinks.
DbObject& NewObject(State& s, const std::string& name, std::uint16_t type) {
    DbObject o;
    o.id = s.nextObjectId++;
    o.name = name;
    o.type = type;
    if (type == kObjectUser) {
        SetProperty(o, kGroupsImIn);
        SetProperty(o, kSecurityEquals);
    } else if (type == kObjectGroup) {
        SetProperty(o, kGroupMembers);
    }
    s.spec.objects.push_back(std::move(o));
    return s.spec.objects.back();
}

// An object's ID may stand in sets of other objects and in trustee entries, so both are cleared
// with it and no reference to a deleted object is left. The ID is passed by value because the
// caller's object disappears in the first step.
void DeleteObject(State& s, std::uint32_t id) {
    auto& objects = s.spec.objects;
    objects.erase(std::remove_if(objects.begin(), objects.end(), [&](const DbObject& o) { return o.id == id; }),
                  objects.end());
    for (auto& o : objects)
        for (auto& [name, p] : o.properties) p.ids.erase(std::remove(p.ids.begin(), p.ids.end(), id), p.ids.end());
    auto& trustees = s.spec.trustees;
    trustees.erase(std::remove_if(trustees.begin(), trustees.end(), [&](const Trustee& t) { return t.objectId == id; }),
                   trustees.end());
}

// Wildcard match without recursion: "?" takes one character, "*" any number. star and mark
// remember the last "*" and where its share of the name ends. For "A*C" and "ABCC", the first C
// matches too early, so the search goes back to the star, gives it one character more and ends on
// the second C. Case is not folded here, and an empty pattern matches nothing.
bool Matches(const std::string& pattern, const std::string& name) {
    if (pattern.empty()) return false;
    std::size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            // Only the last star needs another try: what earlier stars took can stay as it is,
            // since the last one can absorb the rest.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

Bytes Word16(std::uint16_t v) {
    Bytes r(2, 0);
    PutU16(r, 0, v);
    return r;
}

// ---- Objects ----

void GetObjectId(Call& call) {
    // An unknown name answers ID 0, a value InitObjectDatabase leaves on no object. The name must
    // match without wildcards, and the type must be equal too.
    if (!RequireRecord(call, 56, 0x4400)) return;
    Bytes r(4, 0);
    if (DbObject* o = FindObjectByName(call.s, ObjectName(call.rec, 8), GetU16(call.rec, 6)))
        PutU32(r, 0, o->id);
    else
        call.Note(kNoSuchObject);
    call.Result(std::move(r));
}

void GetObjectName(Call& call) {
    if (!RequireRecord(call, 10, 0x5C00)) return;
    Bytes r(50, 0);
    if (DbObject* o = FindObject(call.s, GetU32(call.rec, 6))) {
        PutU16(r, 0, o->type);
        // The width of 47 leaves the last byte of the 48-byte field zero, so the name is always
        // closed.
        PutText(r, 2, 47, o->name);
    } else {
        call.Note(kNoSuchObject);
    }
    call.Result(std::move(r));
}

// Returns the match with the lowest ID above the last one, so the order of the list doesn't
// matter. With IDs 3, 7 and 9 a client that sends 3 gets 7, then sends 7 and gets 9, then sends 9
// and gets kNoSuchObject. Objects deleted between two calls don't disturb the scan.
void ScanObject(Call& call) {
    if (!RequireRecord(call, 44, 0x4800)) return;
    const std::uint32_t last = GetU32(call.rec, 6);
    const std::uint16_t type = GetU16(call.rec, 10);
    const std::string pattern = ObjectName(call.rec, 12);
    const DbObject* found = nullptr;
    for (const auto& o : call.s.spec.objects) {
        if ((type != kAnyType && o.type != type) || !Matches(pattern, o.name)) continue;
        if (last != kScanFromStart && o.id <= last) continue;
        if (!found || o.id < found->id) found = &o;
    }
    Bytes r(60, 0);
    if (found) {
        PutU32(r, 0, found->id);
        PutU16(r, 6, found->type);
        PutText(r, 12, 47, found->name);
    } else {
        PutU32(r, 8, kNoSuchObject);
        call.Note(kNoSuchObject);
    }
    call.Result(std::move(r));
}

void CreateUser(Call& call) {
    if (!RequireRecord(call, 128, 0x6C00)) return;
    State& s = call.s;
    const std::string name = ObjectName(call.rec, 8);
    if (name.empty()) return call.Status(kBadName);
    // Names are unique within a type, so a user and a group may share one.
    if (FindObjectByName(s, name, kObjectUser)) return call.Status(kObjectExists);
    DbObject& user = NewObject(s, name, kObjectUser);
    const std::string password = GetText(call.rec, 56, 32);
    // Without a password the hash stays empty, which ChangePassword reads as an empty old
    // password.
    if (!password.empty()) SetPassword(user, password);
    const std::string home = GetText(call.rec, 88, 32);
    if (!home.empty()) {
        Property& p = user.properties[kHomeDirPath];
        // The home path has at most 32 characters, so one zero-filled segment holds it and
        // ReadProperty returns it in a single answer.
        p.value.assign(kSegment, 0);
        std::copy(home.begin(), home.end(), p.value.begin());
    }
    const std::uint32_t id = user.id;  // user may move when the list grows below
    // A nonzero word makes the new user a supervisor equivalent by putting the ID of SUPERVISOR in
    // its SECURITY_EQUALS set.
    if (GetU16(call.rec, 6) != 0)
        if (DbObject* sup = FindObjectByName(s, "SUPERVISOR", kObjectUser)) AddToSet(*FindObject(s, id), kSecurityEquals, sup->id);
    // The counter moves after a change that succeeded; refusals return before it. Each request
    // here that changes the database keeps to this.
    ++s.editCounter;
    call.Status(kDone);
}

void DeleteNamed(Call& call, std::size_t size, std::size_t nameAt, std::uint16_t type) {
    // Both delete requests use their own code as the command word, so call.code serves as the
    // expected value.
    if (!RequireRecord(call, size, call.code)) return;
    State& s = call.s;
    DbObject* o = FindObjectByName(s, ObjectName(call.rec, nameAt), type);
    if (!o) return call.Status(kNoSuchObject);
    // IsSupervisorEquivalent compares against the ID of this user, so deleting it would end the
    // rights of all equivalents. A group with the same name may be deleted.
    if (type == kObjectUser && SameName(o->name, "SUPERVISOR")) return call.Status(kNoRights);
    DeleteObject(s, o->id);
    ++s.editCounter;
    call.Status(kDone);
}

void CreateGroup(Call& call) {
    if (!RequireRecord(call, 56, 0x7400)) return;
    State& s = call.s;
    const std::string name = ObjectName(call.rec, 8);
    if (name.empty()) return call.Status(kBadName);
    if (FindObjectByName(s, name, kObjectGroup)) return call.Status(kObjectExists);
    NewObject(s, name, kObjectGroup);
    ++s.editCounter;
    call.Status(kDone);
}

void GroupMembership(Call& call, bool add) {
    if (!RequireRecord(call, 102, call.code)) return;
    State& s = call.s;
    DbObject* user = FindObjectByName(s, ObjectName(call.rec, 6), kObjectUser);
    DbObject* group = FindObjectByName(s, ObjectName(call.rec, 54), kObjectGroup);
    if (!user || !group) return call.Status(kNoSuchObject);
    // Membership is stored on both sides, in the group's member set and in the user's group set.
    // The group's side decides whether the user is a member; the two must be changed together,
    // because EffectiveRights reads the user's side.
    const bool member = InSet(*group, kGroupMembers, user->id);
    // Adding a member and removing a non-member are both refused: add equals member in exactly
    // these two cases.
    if (add == member) return call.Status(add ? kMemberExists : kNoSuchMember);
    if (add) {
        AddToSet(*group, kGroupMembers, user->id);
        AddToSet(*user, kGroupsImIn, group->id);
    } else {
        RemoveFromSet(*group, kGroupMembers, user->id);
        RemoveFromSet(*user, kGroupsImIn, group->id);
    }
    ++s.editCounter;
    call.Status(kDone);
}

// ---- Properties and sets ----

void SetMember(Call& call) {
    if (!RequireRecord(call, 46, call.code)) return;
    State& s = call.s;
    DbObject* o = FindObject(s, GetU32(call.rec, 6));
    const std::uint32_t member = GetU32(call.rec, 10);
    const std::string name = PropertyName(call.rec, 14);
    if (!o || !FindObject(s, member) || name.empty()) return call.Status(kNoSuchObject);
    auto it = o->properties.find(name);
    // A missing property passes this test. Adding then creates it as a set, while a removal ends
    // with kNoSuchMember below.
    if (it != o->properties.end() && !it->second.isSet) return call.Status(kNotASet);
    if (call.code == 0x6000) {  // is object in set: a two-byte answer, 0 = yes
        const bool in = InSet(*o, name, member);
        // The answer word is itself the result, so the outcome goes to Note here instead of
        // through Status.
        call.Result(Word16(in ? 0 : static_cast<std::uint16_t>(kNoSuchMember)));
        if (!in) call.Note(kNoSuchMember);
        return;
    }
    const bool in = InSet(*o, name, member);
    if (call.code == 0x6400) {
        if (in) return call.Status(kMemberExists);
        AddToSet(*o, name, member);
    } else {
        if (!in) return call.Status(kNoSuchMember);
        RemoveFromSet(*o, name, member);
    }
    ++s.editCounter;
    call.Status(kDone);
}

void CreateProperty(Call& call) {
    if (!RequireRecord(call, 44, 0x5400)) return;
    State& s = call.s;
    DbObject* o = FindObject(s, GetU32(call.rec, 6));
    const std::string name = PropertyName(call.rec, 12);
    if (!o) return call.Status(kNoSuchObject);
    if (name.empty()) return call.Status(kBadName);
    if (o->properties.count(name)) return call.Status(kPropertyExists);
    Property p;
    p.flags = GetU16(call.rec, 10);
    // The flag bit sets the kind for good in this request: a set is later filled by ID and refused
    // by WriteProperty, a plain value the other way round.
    p.isSet = (p.flags & kPropertyFlagSet) != 0;
    o->properties[name] = p;
    ++s.editCounter;
    call.Status(kDone);
}

void ScanProperty(Call& call) {
    if (!RequireRecord(call, 46, 0x5800)) return;
    DbObject* o = FindObject(call.s, GetU32(call.rec, 6));
    const std::string name = PropertyName(call.rec, 14);
    Bytes r(48, 0);
    // Without an object the iterator is just a placeholder. It must not be compared or read, so o
    // is tested first below.
    auto it = o ? o->properties.find(name) : std::map<std::string, Property>::iterator{};
    if (o && it != o->properties.end()) {
        // The name field has 16 bytes, so a longer name comes back cut although the full name was
        // used for the lookup.
        PutText(r, 0, 16, name);
        PutU16(r, 16, it->second.flags);
    } else {
        PutU32(r, 44, kNoSuchProperty);
        call.Note(kNoSuchProperty);
    }
    call.Result(std::move(r));
}

void ReadProperty(Call& call) {
    if (!RequireRecord(call, 44, 0x4C00)) return;
    DbObject* o = FindObject(call.s, GetU32(call.rec, 6));
    const std::uint16_t segment = GetU16(call.rec, 10);
    const std::string name = PropertyName(call.rec, 12);
    Bytes r(2 + kSegment, 0);
    auto it = o ? o->properties.find(name) : std::map<std::string, Property>::iterator{};
    // Segments count from 1; 0 would make the offset below wrap around. It is answered like a
    // missing property.
    if (!o || it == o->properties.end() || segment < 1) {
        call.Note(o ? kNoSuchProperty : kNoSuchObject);
        return call.Result(std::move(r));
    }
    const Property& p = it->second;
    std::uint16_t w = 0;
    if (p.isSet) {
        w |= kSegmentIsSet;
        // A set with 40 members takes two reads: segment 1 carries 32 IDs and the word 3, segment
        // 2 the other 8 and the word 1. Unused places stay zero, and a segment past the end is
        // answered with zeros and no more bit.
        const std::size_t from = (segment - 1u) * kIdsPerSegment;
        for (std::size_t i = 0; i < kIdsPerSegment && from + i < p.ids.size(); ++i) {
            const std::uint32_t id = p.ids[from + i];
            // Members are written most significant byte first.
            for (int k = 0; k < 4; ++k) PutU8(r, 2 + 4 * i + k, static_cast<std::uint8_t>(id >> (24 - 8 * k)));
        }
        if (p.ids.size() > from + kIdsPerSegment) w |= kSegmentMore;
    } else {
        const std::size_t from = (segment - 1u) * kSegment;
        for (std::size_t i = 0; i < kSegment && from + i < p.value.size(); ++i) r[2 + i] = p.value[from + i];
        // Exactly 128 bytes fit in segment 1, so the more bit is set from byte 129 on.
        if (p.value.size() > from + kSegment) w |= kSegmentMore;
    }
    PutU16(r, 0, w);
    call.Result(std::move(r));
}

void WriteProperty(Call& call) {
    if (!RequireRecord(call, 172, 0x5000)) return;
    State& s = call.s;
    DbObject* o = FindObject(s, GetU32(call.rec, 6));
    const std::uint16_t segment = GetU16(call.rec, 10);
    const std::string name = PropertyName(call.rec, 12);
    if (!o) return call.Status(kNoSuchObject);
    auto it = o->properties.find(name);
    if (it == o->properties.end()) return call.Status(kNoSuchProperty);
    // Sets change through SetMember and GroupMembership alone. Raw bytes written here would bypass
    // the checks on their members.
    if (it->second.isSet) return call.Status(kNotASet);
    // The upper bound keeps a value within 255 * 128 = 32640 bytes, since the resize below follows
    // the segment number.
    if (segment < 1 || segment > 255) return call.Status(kBadRequest);
    auto& value = it->second.value;
    const std::size_t from = (segment - 1u) * kSegment;
    // Segments may be written in any order. Writing segment 3 of an empty value makes it 384 bytes
    // long, with segments 1 and 2 zero until they are written.
    if (value.size() < from + kSegment) value.resize(from + kSegment, 0);
    for (std::size_t i = 0; i < kSegment; ++i) value[from + i] = GetU8(call.rec, 44 + i);
    ++s.editCounter;
    call.Status(kDone);
}

// ---- Trustees ----

std::uint16_t EffectiveRights(State& s, const DbObject& o, const std::string& path) {
    if (o.type == kObjectUser && IsSupervisorEquivalent(s, o.name)) return kAllRights;
    // Trustee entries count if they name the object itself, one of its groups or an object it is
    // equal to. The sets of those objects are not followed any further.
    std::vector<std::uint32_t> ids{o.id};
    for (const char* set : {kGroupsImIn, kSecurityEquals})
        if (auto it = o.properties.find(set); it != o.properties.end())
            ids.insert(ids.end(), it->second.ids.begin(), it->second.ids.end());
    std::uint16_t rights = 0;
    for (const auto& t : s.spec.trustees) {
        if (std::find(ids.begin(), ids.end(), t.objectId) == ids.end()) continue;
        // Stored paths may have any spelling, while the given path is already normalised. The test
        // for a backslash after the match keeps names apart: an entry for SYS:PUB covers SYS:PUB\A
        // but not SYS:PUBLIC. An entry for SYS: covers the whole volume.
        const std::string at = NormalisePath(t.path);
        // A trustee of a folder holds for everything below it.
        const bool covers = at == path || (path.rfind(at, 0) == 0 &&
                                           (at.back() == ':' || path[at.size()] == '\\'));
        if (covers) rights |= t.rights;
    }
    return rights;
}

void Trustees(Call& call) {
    // Adding a trustee carries a rights word at offset 10, which moves the path to 12: 12 + 48 =
    // 60 bytes. The other two requests have the path at 10 and need 58.
    const std::size_t size = call.code == 0xA7DE ? 60 : 58;
    if (!RequireRecord(call, size, call.code)) return;
    State& s = call.s;
    DbObject* o = FindObject(s, GetU32(call.rec, 6));
    const std::string path = NormalisePath(GetText(call.rec, call.code == 0xA7DE ? 12 : 10, 48));
    // A path that is not empty has a colon after NormalisePath, so the part before it is the
    // volume name.
    const bool volumeKnown = !path.empty() && FindVolumeByName(s, path.substr(0, path.find(':'))) != nullptr;
    if (call.code == 0xAFDE) {
        // Asking for rights changes nothing and answers a word even on failure, where it is 0. The
        // causes are told apart through Note.
        call.Result(Word16(o && volumeKnown ? EffectiveRights(s, *o, path) : 0));
        if (!o) call.Note(kNoSuchObject);
        else if (!volumeKnown) call.Note(kInvalidPath);
        return;
    }
    if (!o) return call.Status(kNoSuchObject);
    if (!volumeKnown) return call.Status(kInvalidPath);
    auto& trustees = s.spec.trustees;
    auto it = std::find_if(trustees.begin(), trustees.end(), [&](const Trustee& t) {
        return t.objectId == o->id && NormalisePath(t.path) == path;
    });
    if (call.code == 0xA7DE) {
        const std::uint16_t rights = GetU16(call.rec, 10);
        // A second add for the same object and path replaces the rights instead of joining them,
        // so there is one entry per pair to find and delete.
        if (it != trustees.end()) it->rights = rights;
        else trustees.push_back({o->id, path, rights});
    } else {
        if (it == trustees.end()) return call.Status(kNoSuchObject);
        trustees.erase(it);
    }
    ++s.editCounter;
    call.Status(kDone);
}

// ---- Password ----

void ChangePassword(Call& call) {
    if (!RequireRecord(call, 74, kChangePasswordCode)) return;
    State& s = call.s;
    DbObject* user = FindObject(s, GetU32(call.rec, 6));
    if (!user || user->type != kObjectUser) return call.Status(kNoSuchObject);
    const std::string oldPassword = GetText(call.rec, 10, 32);
    const std::string newPassword = GetText(call.rec, 42, 32);
    // This code is not in the list ObjectRequestAllowed checks, so the caller's rights are decided
    // here. A connection without a session has an empty name and is treated as no supervisor.
    auto session = s.sessions.find(call.conn);
    const std::string caller = session == s.sessions.end() ? std::string() : session->second.userName;
    // A supervisor sets anyone's password; others only their own, knowing the old one.
    if (caller.empty() || !IsSupervisorEquivalent(s, caller)) {
        if (!SameName(caller, user->name)) return call.Status(kNoRights);
        // A user without a stored hash has no password yet and must send an empty old one.
        // Otherwise the old password is hashed with the stored salt and compared.
        const bool known = user->passwordHash.empty() ? oldPassword.empty()
                                                      : HashPassword(user->passwordSalt, oldPassword) == user->passwordHash;
        if (!known) return call.Status(kBadPassword);
    }
    SetPassword(*user, newPassword);
    ++s.editCounter;
    call.Status(kDone);
}

}  // namespace

DbObject* FindObject(State& s, std::uint32_t id) {
    for (auto& o : s.spec.objects)
        if (o.id == id) return &o;
    return nullptr;
}

// The pointer leads into the object list and is valid until objects are added or removed.
DbObject* FindObjectByName(State& s, const std::string& name, std::uint16_t type) {
    for (auto& o : s.spec.objects)
        if (o.type == type && SameName(o.name, name)) return &o;
    return nullptr;
}

// The name SUPERVISOR passes without a lookup. Other users need the supervisor's ID in their own
// SECURITY_EQUALS set; being equal to an equivalent is not enough, as the chain is not followed.
bool IsSupervisorEquivalent(const State& s, const std::string& userName) {
    if (SameName(userName, "SUPERVISOR")) return true;
    const DbObject* sup = nullptr;
    const DbObject* user = nullptr;
    for (const auto& o : s.spec.objects) {
        if (o.type != kObjectUser) continue;
        if (SameName(o.name, "SUPERVISOR")) sup = &o;
        if (SameName(o.name, userName)) user = &o;
    }
    return sup && user && InSet(*user, kSecurityEquals, sup->id);
}

void SetPassword(DbObject& user, const std::string& password) {
    // Each change draws a new salt, and the hash must be made with that same salt, so the two
    // lines belong together in this order.
    user.passwordSalt = NewSalt();
    user.passwordHash = HashPassword(user.passwordSalt, password);
}

// Prepares the loaded objects for use and must run before requests are handled, because they rely
// on SUPERVISOR, nonzero IDs and the standard sets. Running it again keeps the IDs already given.
void InitObjectDatabase(State& s) {
    if (!FindObjectByName(s, "SUPERVISOR", kObjectUser)) {
        DbObject sup;
        sup.name = "SUPERVISOR";
        sup.type = kObjectUser;
        sup.id = 0;
        s.spec.objects.insert(s.spec.objects.begin(), sup);
    }
    std::uint32_t highest = 0;
    for (const auto& o : s.spec.objects) highest = std::max(highest, o.id);
    // The highest ID is found before new ones are given, so none is used twice. For objects with
    // IDs 0, 5 and 0 and a counter below 6, the two zeros become 6 and 7.
    s.nextObjectId = std::max(s.nextObjectId, highest + 1);
    for (auto& o : s.spec.objects) {
        if (o.id == 0) o.id = s.nextObjectId++;
        if (o.type == kObjectUser) {
            SetProperty(o, kGroupsImIn);
            SetProperty(o, kSecurityEquals);
        } else if (o.type == kObjectGroup) {
            SetProperty(o, kGroupMembers);
        }
    }
}

bool WriteObjectRequest(Call& call) {
    // Rights come before the record is parsed. A refusal has already set its status, so true tells
    // the caller that the request is answered.
    if (!ObjectRequestAllowed(call)) return true;
    switch (call.code) {
    case 0x4400: GetObjectId(call); return true;
    case 0x5C00: GetObjectName(call); return true;
    case 0x4800: ScanObject(call); return true;
    case 0x6C00: CreateUser(call); return true;
    case 0x7000: DeleteNamed(call, 62, 6, kObjectUser); return true;
    case 0x7400: CreateGroup(call); return true;
    case 0x7800: DeleteNamed(call, 54, 6, kObjectGroup); return true;
    case 0x7C00: GroupMembership(call, true); return true;
    case 0x8000: GroupMembership(call, false); return true;
    case 0x6000:
    case 0x6400:
    case 0x6800: SetMember(call); return true;
    case 0x5400: CreateProperty(call); return true;
    case 0x5800: ScanProperty(call); return true;
    case 0x4C00: ReadProperty(call); return true;
    case 0x5000: WriteProperty(call); return true;
    case 0xA7DE:
    case 0xABDE:
    case 0xAFDE: Trustees(call); return true;
    case kChangePasswordCode: ChangePassword(call); return true;
    default: return false;
    }
}

}  // namespace nimbrel::sim
