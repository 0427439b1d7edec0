// Volume requests: pages, info, name, path, count, rename, dismount, users of
// a volume, volumes of a user, volume trustees, the used flag.
#include <algorithm>
#include <cctype>

#include "server/engine/engine_state.h"
#include "server/engine/request_check.h"

namespace nimbrel::sim {

namespace {

// Serves volume requests on the shared State, with WriteVolumeRequest for records and
// ReadVolumeQuery for reads; codes that neither knows go on to the mirror handlers. Lists of
// users, volumes and trustees are handed out one entry per request, with the position kept in the
// asking connection's ConnState. The lists themselves are rebuilt on each request, so a position
// has to be checked against the current length before use. Renames and dismounts raise
// eventCounter.
constexpr std::size_t kVolumesPerPage = 8;
constexpr std::size_t kPathReplySize = 256;
constexpr std::size_t kVolumeCountSize = 8;
constexpr std::size_t kVolumeOfUserSize = 64;
constexpr std::size_t kVolumeTrusteeSize = 65;
constexpr std::uint16_t kFlagRenamed = 8;
constexpr std::uint16_t kFlagKeepOnRename = 0x60;  // Mirrorplex bits survive a rename

bool ValidVolumeName(const std::string& name) {
    if (name.empty() || name.size() > 15) return false;
    return std::all_of(name.begin(), name.end(), [](char ch) {
        // The cast matters: isalnum is undefined for negative values, which a plain char can hold
        // for bytes above 127.
        return std::isalnum(static_cast<unsigned char>(ch)) || std::string("_-$#!@%&~").find(ch) != std::string::npos;
    });
}

// Returns null for a dismounted volume as well as an unknown one, so callers treat both alike. The
// range check comes before the narrowing, or 0x10001 would pass as volume 1.
Volume* MountedVolume(State& s, std::uint32_t number) {
    if (number > 0xFFFF) return nullptr;
    Volume* v = FindVolumeByNumber(s, static_cast<std::uint16_t>(number));
    return v && v->mounted ? v : nullptr;
}

// Lists up to eight mounted volumes from number `first` upwards. The word at 496 is the number to
// ask for next, or 0 at the end: with volumes 0 to 9, asking from 0 gives 0-7 and the word 8, and
// asking from 8 gives 8, 9 and the word 0.
Bytes VolumePage(State& s, std::uint16_t first) {
    std::vector<const Volume*> listed;
    for (const auto& v : s.spec.volumes)
        if (v.mounted && v.number >= first) listed.push_back(&v);
    // The continuation number works only on ascending numbers; in stored order, a later page could
    // skip or repeat volumes.
    std::sort(listed.begin(), listed.end(), [](auto* a, auto* b) { return a->number < b->number; });
    Bytes page(kVolumePageSize, 0);
    for (std::size_t i = 0; i < listed.size() && i < kVolumesPerPage; ++i)
        PutRaw(page, i * kVolumeRecordSize, EncodeVolumeRecord(listed[i]));
    PutU16(page, 496, listed.size() > kVolumesPerPage ? listed[kVolumesPerPage]->number : 0);
    return page;
}

// For sub 1 the number is where the listing starts and need not exist; for 0 and 2 it names one
// volume. WriteVolumeRequest lets no sub above 2 through, so what is left after 1 and 0 is the
// path request.
void SelectVolume(Call& call) {
    const std::uint16_t sub = call.sub();
    // The command expected inside the record depends on the sub code, although all three arrive
    // under 0xA3DE.
    const std::uint32_t command = sub == 1 ? 0xA3DE : 0x1000;
    if (!RequireRecord(call, 10, command)) return;
    const std::uint16_t number = GetU16(call.rec, 6);
    State& s = call.s;
    if (sub == 1) {
        call.Data(0x1000, VolumePage(s, number));
        return call.Status(kDone);
    }
    Volume* v = MountedVolume(s, number);
    if (sub == 0) {
        // Info and name: the record waits at 0x1000 and in the result area.
        Bytes record = EncodeVolumeRecord(v);
        // Data has to come before the move in the next line, which may leave the record empty.
        call.Data(0x1000, record);
        call.Result(std::move(record));
        if (!v) call.Note(kNoSuchVolume);
        return;
    }
    Bytes path(kPathReplySize, 0);
    // A volume without a stored path answers with its name as a root, so DATA gives "DATA:\".
    if (v) PutText(path, 0, kPathReplySize - 1, v->path.empty() ? v->name + ":\\" : v->path);
    call.Data(0x1000, std::move(path));
    call.Status(v ? kDone : kNoSuchVolume);
}

// Dismounted volumes count as clashes too. The volume itself is skipped, so giving it its present
// name is accepted.
std::uint32_t CheckNewName(State& s, const Volume& v, const std::string& name) {
    if (!ValidVolumeName(name)) return kBadName;
    for (const auto& other : s.spec.volumes)
        if (&other != &v && SameName(other.name, name)) return kVolumeExists;
    return kDone;
}

void ApplyRename(State& s, Volume& v, const std::string& name) {
    // Only the first rename records the name: after A to B to C, A is still what a restore brings
    // back.
    if (!s.originalNames.count(v.number)) s.originalNames[v.number] = v.name;
    v.name = name;
    // Flags 0x45 become 0x48: bit 0x40 is kept, the lower bits go, and the renamed bit is added.
    v.flags = static_cast<std::uint16_t>((v.flags & kFlagKeepOnRename) | kFlagRenamed);
    ++s.eventCounter;
}

void RenameVolume(Call& call) {
    if (!RequireRecord(call, 50, 0x97DE)) return;
    State& s = call.s;
    Volume* v = MountedVolume(s, GetU32(call.rec, 6));
    if (!v) return call.Status(kNoSuchVolume);
    // Passing nullptr asks UsersOfVolume for the count alone, without a list.
    if (v->aux != 0 || UsersOfVolume(s, v->number, nullptr) > 0) return call.Status(kVolumeInUse);
    const std::string field = GetText(call.rec, 10, 32);
    if (field.empty()) {
        // An empty name takes a renamed volume back to its own name.
        auto it = s.originalNames.find(v->number);
        // A volume that was never renamed has no entry, and the request then succeeds without
        // changing anything.
        if (it != s.originalNames.end()) {
            v->name = it->second;
            // The kept bits come from the present flags and the rest from the original ones: 0x48
            // now and 0x25 originally give 0x45.
            v->flags = static_cast<std::uint16_t>((v->flags & kFlagKeepOnRename) |
                                                  (s.originalFlags[v->number] & ~kFlagKeepOnRename));
            // Erased only after the name was read through the iterator. With the entry gone, the
            // next rename records the name afresh.
            s.originalNames.erase(it);
            ++s.eventCounter;
        }
        return call.Status(kDone);
    }
    const std::string name = VolumeNameFromField(field);
    if (auto status = CheckNewName(s, *v, name); status != kDone) return call.Status(status);
    ApplyRename(s, *v, name);
    call.Status(kDone);
}

// Finds the volume by its old name among the dismounted ones only. An empty new name is refused as
// a bad name here, not taken as a restore; the original name is still recorded, so RenameVolume
// can bring it back once the volume is mounted.
void RenameDismountedVolume(Call& call) {
    if (!RequireRecord(call, 70, 0xD7DE)) return;
    State& s = call.s;
    const std::string oldName = VolumeNameFromField(GetText(call.rec, 6, 32));
    Volume* v = nullptr;
    for (auto& candidate : s.spec.volumes)
        if (!candidate.mounted && SameName(candidate.name, oldName)) v = &candidate;
    if (!v || oldName.empty()) return call.Status(kNoSuchVolume);
    const std::string name = VolumeNameFromField(GetText(call.rec, 38, 32));
    if (auto status = CheckNewName(s, *v, name); status != kDone) return call.Status(status);
    ApplyRename(s, *v, name);
    call.Status(kDone);
}

void DismountVolume(Call& call) {
    if (!RequireRecord(call, 12, 0x9BDE)) return;
    State& s = call.s;
    Volume* v = MountedVolume(s, GetU32(call.rec, 6));
    if (!v) return call.Status(kNoSuchVolume);
    const bool force = GetU16(call.rec, 10) != 0;
    const bool copying = s.mirror.running && s.mirror.volume == v->number;
    // Force overrides only the check for users. SYS and a volume being mirrored stay mounted
    // whatever the flag says.
    if (SameName(v->name, "SYS") || copying || (!force && UsersOfVolume(s, v->number, nullptr) > 0))
        return call.Status(kVolumeInUse);
    v->mounted = false;
    ++s.eventCounter;
    call.Status(kDone);
}

void VolumeUsersCount(Call& call) {
    if (!RequireRecord(call, 10, 0x2800)) return;
    State& s = call.s;
    const std::uint32_t number = GetU32(call.rec, 6);
    Volume* v = MountedVolume(s, number);
    Bytes r(4, 0);
    if (v) PutU32(r, 0, static_cast<std::uint32_t>(UsersOfVolume(s, v->number, nullptr)));
    // Counting also rewinds this connection's position, so the next VolumeUsersNext for the volume
    // starts at its first user.
    call.c.usersVolume = v ? v->number : 0;
    call.c.usersNext = 0;
    call.Data(0x2800, std::move(r));
    call.Status(v ? kDone : kNoSuchVolume);
}

// Returns one user per call and goes round: with users A and B, three calls give A, B, A. Asking
// about another volume starts at that volume's first user.
void VolumeUsersNext(Call& call) {
    if (!RequireRecord(call, 10, 0xBBDE)) return;
    State& s = call.s;
    Volume* v = MountedVolume(s, GetU32(call.rec, 6));
    if (!v) {
        call.Data(0x2C00, Bytes(kVolumeUserRecordSize, 0));
        return call.Status(kNoSuchVolume);
    }
    ConnState& c = call.c;
    if (c.usersVolume != v->number) {
        c.usersVolume = v->number;
        c.usersNext = 0;
    }
    std::vector<const Session*> users;
    UsersOfVolume(s, v->number, &users);
    if (c.usersNext >= users.size()) c.usersNext = 0;  // a new round
    // With no users the position stays put and a null session is encoded; the status is still
    // kDone.
    const Session* user = users.empty() ? nullptr : users[c.usersNext++];
    call.Data(0x2C00, EncodeConnectionRecord(s, user, kVolumeUserRecordSize));
    call.Status(kDone);
}

Bytes VolumeOfUserReply(const Volume* v, bool more) {
    Bytes r(kVolumeOfUserSize, 0);
    if (!v) return r;
    PutU16(r, 0, more ? 1 : 0);
    PutU16(r, 2, v->deviceType);
    PutU16(r, 6, v->flags);
    PutU16(r, 8, v->driveRole);
    PutText(r, 10, 32, v->name);
    PutU16(r, 42, v->number);
    PutU16(r, 44, v->unit);
    PutU16(r, 50, v->jukeboxIndex);
    PutU16(r, 52, v->shelf);
    PutU16(r, 54, v->aux);
    return r;
}

void VolumesOfUser(Call& call) {
    if (!RequireRecord(call, 10, 0xCFDE)) return;
    State& s = call.s;
    ConnState& c = call.c;
    const std::uint32_t conn = GetU32(call.rec, 6);
    // The position belongs to one connection's list, so a question about another connection starts
    // at the top.
    if (c.volumesOfConn != conn) {
        c.volumesOfConn = conn;
        c.volumesNext = 0;
    }
    auto it = s.sessions.find(conn);
    if (it == s.sessions.end()) {
        call.Data(0x3000, VolumeOfUserReply(nullptr, false));
        return call.Status(kNoSuchConnection);
    }
    std::vector<const Volume*> volumes;
    // Volumes dismounted while still listed in the session are left out.
    for (auto number : it->second.volumesInUse)
        if (Volume* v = MountedVolume(s, number)) volumes.push_back(v);
    if (c.volumesNext >= volumes.size()) c.volumesNext = 0;
    const Volume* v = volumes.empty() ? nullptr : volumes[c.volumesNext++];
    // Worked out after the position has moved on: for three volumes the replies carry 1, 1 and 0.
    const bool more = c.volumesNext < volumes.size();
    // Reset at once, because a list that grew before the next request would otherwise be resumed
    // at its new entry.
    if (!more) c.volumesNext = 0;  // the next question starts again
    call.Data(0x3000, VolumeOfUserReply(v, more));
    call.Status(kDone);
}

// Sets what NextTrustee will read. The sub code counts from 1, so 1 selects index 0; 0 is refused,
// which also keeps the subtraction from wrapping. A refused request leaves the earlier selection
// in place.
void SelectTrustees(Call& call) {
    if (!RequireRecord(call, 46, 0xD3DE)) return;
    const std::string path = NormalisePath(GetText(call.rec, 6, 32));
    if (path.empty() || call.sub() == 0) return call.Status(kInvalidPath);
    call.c.trusteePath = path;
    call.c.trusteeNext = call.sub() - 1u;
    call.Status(kDone);
}

// Gives the next trustee of the selected path and moves on. Past the end, or with no path
// selected, the first word holds kNoSuchObject; it does not start over, so another round needs a
// new SelectTrustees. Stored paths are normalised before comparing because the selected one
// already is.
Bytes NextTrustee(State& s, ConnState& c) {
    Bytes r(kVolumeTrusteeSize, 0);
    std::vector<const Trustee*> matching;
    if (!c.trusteePath.empty())
        for (const auto& t : s.spec.trustees)
            if (NormalisePath(t.path) == c.trusteePath) matching.push_back(&t);
    if (c.trusteeNext >= matching.size()) {
        PutU16(r, 0, static_cast<std::uint16_t>(kNoSuchObject));
        return r;
    }
    const Trustee* t = matching[c.trusteeNext++];
    const DbObject* o = FindObject(s, t->objectId);
    // A trustee whose object is gone is still reported, with an empty name and its rights.
    PutText(r, 2, 48, o ? o->name : std::string());
    PutU16(r, 56, t->rights);
    return r;
}

void SetUsedFlag(Call& call) {
    if (!RequireRecord(call, 44, 0x4000)) return;
    State& s = call.s;
    Volume* v = MountedVolume(s, GetU32(call.rec, 6));
    // Number and name must both fit the same volume. The null test comes first because the name
    // comparison reads through v.
    if (!v || !SameName(VolumeNameFromField(GetText(call.rec, 10, 32)), v->name))
        return call.Status(kNoSuchVolume);
    v->usedFlag = GetU16(call.rec, 42) != 0;
    call.Status(kDone);
}

}  // namespace

// Returns false for the two sub codes it leaves to another handler; a sub code above 3 under
// 0xA3DE is instead claimed and answered as a bad request.
bool WriteVolumeRequest(Call& call) {
    switch (call.code) {
    case 0xA3DE:
        if (call.sub() == 3) return false;  // jukebox information
        if (call.sub() > 2) return call.Status(kBadRequest), true;
        SelectVolume(call);
        return true;
    case 0xB7DE:
        if (call.sub() == 1) return false;  // number of jukeboxes
        VolumeUsersCount(call);
        return true;
    case 0x97DE: RenameVolume(call); return true;
    case 0xD7DE: RenameDismountedVolume(call); return true;
    case 0x9BDE: DismountVolume(call); return true;
    case 0xBBDE: VolumeUsersNext(call); return true;
    case 0xCFDE: VolumesOfUser(call); return true;
    case 0xD3DE: SelectTrustees(call); return true;
    case 0x4000: SetUsedFlag(call); return true;
    default: return WriteMirrorRequest(call);
    }
}

std::optional<Bytes> ReadVolumeQuery(State& s, ConnState& c, std::uint32_t code) {
    switch (code) {
    case 0x2400: {
        Bytes r(kVolumeCountSize, 0);
        std::uint32_t mounted = 0;
        for (const auto& v : s.spec.volumes) mounted += v.mounted ? 1 : 0;
        PutU32(r, 0, mounted);
        PutU32(r, 4, s.spec.maxVolumes);
        return r;
    }
    case 0x3400:
        // This read has a side effect: each successful one advances the connection's trustee
        // position, so repeating it gives the next entry.
        return NextTrustee(s, c);
    default:
        return ReadMirrorQuery(s, code);
    }
}

}  // namespace nimbrel::sim
