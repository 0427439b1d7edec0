/*
 * Adds, deletes and tests one member ID in a set property, all three with the same 46-byte record
 * under different command codes. Each request selects the server first and stops if its handle is
 * zero. Only the membership test reads a reply; the supervisor check combines it with two name
 * lookups.
 */
#include "netmgt/objects_sets.h"

#include "common/bytes.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/request.h"

namespace nimbrel {

static_assert(14 + kPropertyNameWidth == kSetMemberRequestSize);

// The same code must go into the record and into NetMgt_SendInstruction, which is why the callers
// below pass one constant to both.
std::array<std::uint8_t, kSetMemberRequestSize> EncodeSetMember(std::uint32_t code, ObjectId object,
                                                                ObjectId member, const std::string& property) {
    std::array<std::uint8_t, kSetMemberRequestSize> r{};
    PutU32(r, 0, code);
    PutU16(r, 4, 0);
    PutI32(r, 6, object);
    PutI32(r, 10, member);
    PutText(r, 14, kPropertyNameWidth, property);
    return r;
}

std::int16_t DecodeIsObjectInSet(std::span<const std::uint8_t> reply) {
    return GetU16(reply, 0) == 0 ? -1 : 0;
}

void NetMgtAddObjectToSet(std::int16_t index, ObjectId object, ObjectId member, const std::string& property) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return;
    TraceScope trace(kNetWFunc, "NetMgtAddObjectToSet");
    NetMgt_SendInstruction(handle, kAddObjectToSetCode,
                           EncodeSetMember(kAddObjectToSetCode, object, member, property), "add object to set");
}

// No reply is read, so 0 does not tell whether the member was in the set before or is gone now.
std::int16_t NetMgtDeleteObjectFromSet(std::int16_t index, ObjectId object, ObjectId member,
                                       const std::string& property) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtDeleteObjectFromSet");
    NetMgt_SendInstruction(handle, kDeleteObjectFromSetCode,
                           EncodeSetMember(kDeleteObjectFromSetCode, object, member, property),
                           "delete object from set");
    return 0;
}

// The result has three values, and kNotOpen is non-zero too. Callers must compare with -1 instead
// of testing for non-zero, as NetMgtGetIsSupervisorRights does.
std::int16_t NetMgtIsObjectInSet(std::int16_t index, ObjectId object, const std::string& property,
                                 ObjectId member) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtIsObjectInSet");
    const auto record =
        EncodeSetMember(kIsObjectInSetCode, object, member, TrimTrailingBlanks(property));
    NetMgt_SendInstruction(handle, kIsObjectInSetCode, record, "check if object is in set");
    // A reply that never arrives must not read as "member": start from non-zero.
    std::array<std::uint8_t, kIsObjectInSetReplySize> reply{0xFF, 0xFF};
    NetMgt_ReadResult(handle, kResultArea, reply, "check if object is in set");
    return DecodeIsObjectInSet(reply);
}

std::int16_t NetMgtGetIsSupervisorRights(std::int16_t index, const std::string& user) {
    if (SelectServer(index) == 0) return 0;
    TraceScope trace(kNetWFunc, "NetMgtGetIsSupervisorRights");
    // A match answers without any request to the server. Names shorter than ten characters, even
    // an empty one, compare as different and do not throw, since position 0 is valid in a string
    // of any length.
    if (user.compare(0, 10, "SUPERVISOR") == 0) return -1;
    ObjectId userId = 0;
    ObjectId supervisorId = 0;
    NetMgtGetObjectID(index, user, kObjectTypeUser, userId);
    NetMgtGetObjectID(index, "SUPERVISOR", kObjectTypeUser, supervisorId);
    // The set belongs to the user and the supervisor's ID is looked for in it; swapping the two
    // IDs would ask the opposite question. Folding everything but -1 to 0 keeps a kNotOpen from
    // this later request out of the yes/no result.
    return NetMgtIsObjectInSet(index, userId, "SECURITY_EQUALS", supervisorId) == -1 ? -1 : 0;
}

}  // namespace nimbrel
