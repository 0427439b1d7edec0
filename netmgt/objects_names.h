// Finding objects of the server's object database by name, by ID and by
// scanning: the requests every user and group list is built from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace nimbrel {

// Four bytes taken from a reply and sent back unchanged (little-endian both ways).
using ObjectId = std::int32_t;

// The NetWare object types 1 and 2 with their bytes swapped, as the server expects.
constexpr std::int16_t kObjectTypeUser = 256;
constexpr std::int16_t kObjectTypeGroup = 512;

constexpr std::size_t kObjectNameWidth = 48;
constexpr std::size_t kPropertyNameWidth = 32;

constexpr std::uint32_t kGetObjectIdCode = 0x4400;
constexpr std::uint32_t kGetObjectNameCode = 0x5C00;
constexpr std::uint32_t kScanObjectCode = 0x4800;
constexpr std::size_t kGetObjectIdRequestSize = 56;
constexpr std::size_t kGetObjectIdReplySize = 4;
constexpr std::size_t kGetObjectNameRequestSize = 10;
constexpr std::size_t kGetObjectNameReplySize = 50;
constexpr std::size_t kScanObjectRequestSize = 44;
constexpr std::size_t kScanObjectReplySize = 60;

// Object names live in fixed 48-character entries: cut, or filled with blanks.
// Taken by value: a decoded name is filled in its own buffer.
std::string FixedText(std::string text, std::size_t characters);
// Trailing blanks removed (other white space stays); a name given up is cut
// in place instead of copied.
std::string TrimTrailingBlanks(const std::string& text);
std::string TrimTrailingBlanks(std::string&& text);

std::array<std::uint8_t, kGetObjectIdRequestSize> EncodeGetObjectId(const std::string& name, std::int16_t type);
std::array<std::uint8_t, kGetObjectNameRequestSize> EncodeGetObjectName(ObjectId id);
std::array<std::uint8_t, kScanObjectRequestSize> EncodeScanObject(ObjectId lastId, std::int16_t type);

struct ObjectNameReply {
    std::int16_t Type = 0;
    std::string Name;  // cut after the first zero, keeping it; empty without a zero
};
ObjectNameReply DecodeObjectName(std::span<const std::uint8_t> reply);

struct ScanObjectReply {
    ObjectId Id = 0;
    std::int16_t Type = 0;
    std::int32_t Status = 0;  // 0 = an object was found
    std::string Name;         // cut after the first zero, keeping it
};
ScanObjectReply DecodeScanObject(std::span<const std::uint8_t> reply);

// 0; id receives the 4 bytes of the result area (0 when the object is
// unknown). 66 when the protocol file is closed.
std::int16_t NetMgtGetObjectID(std::int16_t index, const std::string& name, std::int16_t type, ObjectId& id);
// name receives a 48-character entry: the name, its zero character, blanks.
// 0 ("empty"), or 66 when closed.
std::int16_t NetMgtGetObjectName(std::int16_t index, ObjectId& id, std::string& name, std::int16_t& type);
// Start with lastId = -1. Returns the reply's status: 0 = found (lastId,
// name as a 48-character entry and outType set); otherwise the scan has
// ended and lastId = 0. 66 when closed.
std::int32_t NetMgtScanObject(std::int16_t index, std::int16_t& type, ObjectId& lastId, std::string& name,
                              std::int16_t& outType);

}  // namespace nimbrel
