// Set properties (lists of object IDs, such as a group's members or a
// user's SECURITY_EQUALS) and the supervisor check built on them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "netmgt/objects_names.h"

namespace nimbrel {

constexpr std::uint32_t kIsObjectInSetCode = 0x6000;
constexpr std::uint32_t kAddObjectToSetCode = 0x6400;
constexpr std::uint32_t kDeleteObjectFromSetCode = 0x6800;
constexpr std::size_t kSetMemberRequestSize = 46;
constexpr std::size_t kIsObjectInSetReplySize = 2;

// 6: object ID; 10: member ID; 14: property name (32).
std::array<std::uint8_t, kSetMemberRequestSize> EncodeSetMember(std::uint32_t code, ObjectId object,
                                                                ObjectId member, const std::string& property);
// -1 when the reply word is 0 (a member), else 0.
std::int16_t DecodeIsObjectInSet(std::span<const std::uint8_t> reply);

// Nothing is done, and nothing reported, when the protocol file is closed.
void NetMgtAddObjectToSet(std::int16_t index, ObjectId object, ObjectId member, const std::string& property);
// 0, or 66 when closed.
std::int16_t NetMgtDeleteObjectFromSet(std::int16_t index, ObjectId object, ObjectId member,
                                       const std::string& property);
// The property name goes without its trailing blanks. -1 member, 0 not, 66 closed.
std::int16_t NetMgtIsObjectInSet(std::int16_t index, ObjectId object, const std::string& property,
                                 ObjectId member);

// -1 when the user is SUPERVISOR (the first ten characters, case kept) or
// security-equal to it, else 0; 0 when the protocol file is closed.
std::int16_t NetMgtGetIsSupervisorRights(std::int16_t index, const std::string& user);

}  // namespace nimbrel
