// Who may change the object database, and which names it takes: what a real
// server refuses before any change is made. Reading stays open to every
// connection; changes need a supervisor or an equivalent, except that users
// may write item properties of their own object.
#include <cstring>

#include "server/engine/engine_state.h"

namespace nimbrel::sim {

namespace {

constexpr std::size_t kNameField = 48;
constexpr std::size_t kLongestName = kNameField - 1;  // the field keeps its zero
// Characters an object name may not hold besides control characters.
constexpr const char* kRefusedInNames = " /\\:,*?;\"";

bool ChangesObjects(std::uint32_t code) {
    switch (code) {
    case 0x6C00:  // create user
    case 0x7000:  // delete user
    case 0x7400:  // create group
    case 0x7800:  // delete group
    case 0x7C00:  // add user to group
    case 0x8000:  // delete user from group
    case 0x6400:  // add object to set
    case 0x6800:  // delete object from set
    case 0x5400:  // create property
    case 0x5000:  // write property
    case 0xA7DE:  // add trustee
    case 0xABDE:  // delete trustee
        return true;
    default:
        return false;
    }
}

// The object a property change names must be the caller's own.
bool OwnObject(State& s, const std::string& caller, std::span<const std::uint8_t> rec) {
    const DbObject* target = rec.size() >= 10 ? FindObject(s, GetU32(rec, 6)) : nullptr;
    return target && target->type == kObjectUser && SameName(target->name, caller);
}

}  // namespace

bool ValidObjectNameField(std::span<const std::uint8_t> rec, std::size_t offset) {
    if (rec.size() < offset + kNameField) return true;  // a short record is refused as malformed
    std::size_t length = 0;
    while (length < kNameField && rec[offset + length] != 0) ++length;
    if (length == 0 || length > kLongestName) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t c = rec[offset + i];
        if (c < 0x20 || c == 0x7F || std::strchr(kRefusedInNames, c)) return false;
    }
    return true;
}

bool ObjectRequestAllowed(Call& call) {
    if (!ChangesObjects(call.code)) return true;
    const auto session = call.s.sessions.find(call.conn);
    const std::string caller = session == call.s.sessions.end() ? std::string() : session->second.userName;
    const bool supervisor = !caller.empty() && IsSupervisorEquivalent(call.s, caller);
    const bool ownProperty = (call.code == 0x5000 || call.code == 0x5400) && !caller.empty() &&
                             OwnObject(call.s, caller, call.rec);
    if (!supervisor && !ownProperty) {
        call.Status(kNoRights);
        return false;
    }
    if ((call.code == 0x6C00 || call.code == 0x7400) && !ValidObjectNameField(call.rec, 8)) {
        call.Status(kBadName);
        return false;
    }
    return true;
}

}  // namespace nimbrel::sim
