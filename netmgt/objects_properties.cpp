/*
 * Turns each property operation into a fixed-size record, sends it and, where an answer is
 * expected, reads a fixed-size reply and decodes it. The encoders and decoders touch only their
 * arguments; the request routines call SelectServer first, which also sets the shared
 * CurrentHandle, and return kNotOpen on a zero handle. Item and set reads send the same request
 * through ReadSegment and differ only in how they decode the reply. The last two routines chain
 * these requests: one looks up, scans, creates if needed and then writes, the other reads segments
 * in a loop.
 */
#include "netmgt/objects_properties.h"

#include "common/bytes.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/request.h"

namespace nimbrel {

namespace {
// Offset of the 32-bit status, which takes the last four bytes of the 48-byte scan reply.
constexpr std::size_t kScanPropertyStatus = 44;
// These checks tie the literal offsets in the encoders to the record sizes. Widening a field
// without its record would otherwise make PutText cut the text silently; here it stops the build.
static_assert(12 + kPropertyNameWidth == kCreatePropertyRequestSize);
static_assert(14 + kPropertyNameWidth == kScanPropertyRequestSize);
static_assert(12 + kPropertyNameWidth == kReadPropertyRequestSize);
static_assert(44 + kPropertyValueWidth == kWritePropertyRequestSize);
// Both layouts end at byte 130, 2 + 128 for text and 2 + 4 * 32 for IDs, which lets ReadSegment
// use one buffer for items and sets.
static_assert(2 + kPropertyValueWidth == kReadPropertyReplySize);
static_assert(2 + 4 * kSetIdsPerSegment == kReadPropertyReplySize);
static_assert(kScanPropertyStatus + 4 == kScanPropertyReplySize);

// Read request and reply shared by the item and set readers.
std::array<std::uint8_t, kReadPropertyReplySize> ReadSegment(std::int16_t handle, ObjectId object,
                                                             std::int16_t segment, const std::string& property,
                                                             const std::string& description) {
    // The instruction names the object, property and segment, so it has to go out before the
    // result area is read. Bytes the read does not fill stay zero and decode as an empty value,
    // zero IDs and no further segment.
    NetMgt_SendInstruction(handle, kReadPropertyCode, EncodeReadProperty(object, segment, property), description);
    std::array<std::uint8_t, kReadPropertyReplySize> reply{};
    NetMgt_ReadResult(handle, kResultArea, reply, description);
    return reply;
}
}  // namespace

// Trailing blanks are trimmed from the name here, while the scan, read and write encoders place it
// as passed. Bytes 4 and 5 keep the zero they start with, as in the other property records.
std::array<std::uint8_t, kCreatePropertyRequestSize> EncodeCreateProperty(ObjectId object, std::int16_t flags,
                                                                          const std::string& property) {
    std::array<std::uint8_t, kCreatePropertyRequestSize> r{};
    PutU32(r, 0, kCreatePropertyCode);
    PutI32(r, 6, object);
    PutI16(r, 10, flags);
    PutText(r, 12, kPropertyNameWidth, TrimTrailingBlanks(property));
    return r;
}

std::array<std::uint8_t, kScanPropertyRequestSize> EncodeScanProperty(ObjectId object, const std::string& property) {
    std::array<std::uint8_t, kScanPropertyRequestSize> r{};
    PutU32(r, 0, kScanPropertyCode);
    PutI32(r, 6, object);
    // Four bytes of FF at 10..13 push the name to offset 14, where the read and create records
    // have it at 12 after a 16-bit field.
    PutI32(r, 10, -1);
    PutText(r, 14, kPropertyNameWidth, property);
    return r;
}

std::array<std::uint8_t, kReadPropertyRequestSize> EncodeReadProperty(ObjectId object, std::int16_t segment,
                                                                      const std::string& property) {
    std::array<std::uint8_t, kReadPropertyRequestSize> r{};
    PutU32(r, 0, kReadPropertyCode);
    PutI32(r, 6, object);
    PutI16(r, 10, segment);
    PutText(r, 12, kPropertyNameWidth, property);
    return r;
}

// The value starts at 44, right after the 32-byte name, and runs to the end of the record.
// DecodePropertyValue needs a zero inside those 128 bytes: 127 text bytes plus a zero decode in
// full, 128 text bytes without one decode as "".
std::array<std::uint8_t, kWritePropertyRequestSize> EncodeWriteProperty(ObjectId object, std::int16_t segment,
                                                                        const std::string& property,
                                                                        const std::string& value) {
    std::array<std::uint8_t, kWritePropertyRequestSize> r{};
    PutU32(r, 0, kWritePropertyCode);
    PutI32(r, 6, object);
    PutI16(r, 10, segment);
    PutText(r, 12, kPropertyNameWidth, property);
    PutText(r, 44, kPropertyValueWidth, value);
    return r;
}

// The 100 is what NetMgt_Write_PropertyValue tests to decide that the property must be created, so
// it has to stay distinct from kNotOpen.
std::int16_t DecodeScanProperty(std::span<const std::uint8_t> reply) {
    return GetU32(reply, kScanPropertyStatus) == 0 ? 0 : 100;
}

// W = 2 gives -1 and keeps ReadSetPropertyMembers going; W = 0, 1 or 4 gives 0 and ends its loop.
std::int16_t MoreSegmentsFlag(std::span<const std::uint8_t> reply) {
    const std::uint16_t w = GetU16(reply, 0);
    return (w == 2 || w == 3) ? -1 : 0;
}

std::string DecodePropertyValue(std::span<const std::uint8_t> reply) {
    return TextCutAtZero(reply, 2, kPropertyValueWidth);
}

SetSegmentIds DecodePropertyIds(std::span<const std::uint8_t> reply) {
    SetSegmentIds ids{};
    for (std::size_t i = 0; i < kSetIdsPerSegment; ++i) {
        // ID 0 sits at bytes 2..5 and ID 31 at 126..129, the end of the reply.
        const std::size_t at = 2 + 4 * i;
        // Each byte is widened to unsigned before the shift, so a high first byte does not run
        // into the sign of an int: 80 00 00 01 assembles to 0x80000001 before the cast.
        const std::uint32_t v = (std::uint32_t{GetU8(reply, at)} << 24) | (std::uint32_t{GetU8(reply, at + 1)} << 16) |
                                (std::uint32_t{GetU8(reply, at + 2)} << 8) | std::uint32_t{GetU8(reply, at + 3)};
        ids[i] = static_cast<ObjectId>(v);
    }
    return ids;
}

// No reply is read, so 0 tells only that the instruction was issued, not that the server created
// the property. flags is read and left unchanged.
std::int16_t NetMgtCreateProperty(std::int16_t index, ObjectId object, const std::string& property,
                                  std::int16_t& flags) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtCreateProperty");
    NetMgt_SendInstruction(handle, kCreatePropertyCode, EncodeCreateProperty(object, flags, property),
                           "create property");
    return 0;
}

std::int16_t NetMgtScanProperty(std::int16_t index, ObjectId object, const std::string& property,
                                std::int32_t& /*unused1*/, std::int32_t& /*unused2*/) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtScanProperty");
    NetMgt_SendInstruction(handle, kScanPropertyCode, EncodeScanProperty(object, property), "scan property");
    std::array<std::uint8_t, kScanPropertyReplySize> reply{};
    NetMgt_ReadResult(handle, kResultArea, reply, "scan property");
    return DecodeScanProperty(reply);
}

// segment is only read, so a caller walking through a long item must advance it. value and more
// are overwritten on success and keep their old contents when kNotOpen is returned.
std::int16_t NetMgtReadPropertyValue(std::int16_t index, ObjectId object, const std::string& property,
                                     std::int16_t& segment, std::string& value, std::int16_t& more) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtReadPropertyValue");
    const auto reply = ReadSegment(handle, object, segment, property, "read property value");
    value = DecodePropertyValue(reply);
    more = MoreSegmentsFlag(reply);
    return 0;
}

// Nothing checks that the property is a set. An item read this way yields its text as IDs: "AB"
// followed by zeros gives 0x41420000 as the first.
std::int16_t NetMgtReadPropertyIDValues(std::int16_t index, ObjectId object, const std::string& property,
                                        std::int16_t segment, SetSegmentIds& ids, std::int16_t& more) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtReadPropertyIDValues");
    const auto reply = ReadSegment(handle, object, segment, property, "read property values");
    ids = DecodePropertyIds(reply);
    more = MoreSegmentsFlag(reply);
    return 0;
}

std::int16_t NetMgtWritePropertyValue(std::int16_t index, ObjectId object, const std::string& property,
                                      std::int16_t& segment, const std::string& value) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtWritePropertyValue");
    NetMgt_SendInstruction(handle, kWritePropertyCode, EncodeWriteProperty(object, segment, property, value),
                           "write property value");
    return 0;
}

std::int16_t NetMgt_Write_PropertyValue(std::int16_t index, const std::string& objectName, std::int16_t type,
                                        ObjectId object, const std::string& property, const std::string& value) {
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgt_Write_PropertyValue");
    std::int16_t fallback = 99;
    // object is a local copy, so an ID found here serves the steps below but does not reach the
    // caller. The lookup's own result is ignored; an ID still 0 is the sign that nothing was
    // found.
    if (object == 0) {
        NetMgtGetObjectID(index, objectName, type, object);
        if (object == 0) return 99;
        fallback = 0;
    }
    std::int32_t unused1 = 0;
    std::int32_t unused2 = 0;
    std::int16_t step = NetMgtScanProperty(index, object, property, unused1, unused2);
    if (step == 100) {
        std::int16_t flags = 0;
        step = NetMgtCreateProperty(index, object, property, flags);
    }
    // step can be only 0 or kNotOpen at this point: a 100 from the scan has been replaced by the
    // result of the create request.
    if (step != 0) return fallback;
    // Only the first segment is written, so a 200-byte value keeps its first 128 bytes.
    std::int16_t segment = 1;
    return NetMgtWritePropertyValue(index, object, property, segment, value);
}

std::int16_t ReadSetPropertyMembers(std::int16_t index, ObjectId object, const std::string& property,
                                    std::vector<ObjectId>& members) {
    // Clearing comes before the handle check, so a closed server leaves an empty list and not the
    // previous one.
    members.clear();
    if (SelectServer(index) == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "ReadSetPropertyMembers");
    // Starts non-zero to let the first pass run; afterwards each reply sets it. If segment 255
    // still reports more, segment becomes 256 and the check below ends the loop with at most 255 *
    // 32 = 8160 IDs.
    std::int16_t more = -1;
    for (std::int16_t segment = 1; more != 0; ++segment) {
        if (segment > kMaxPropertySegments) {
            LogError(std::nullopt, "Set property " + property + " still reports more segments after " +
                                       std::to_string(kMaxPropertySegments) + "; the rest is ignored");
            break;
        }
        SetSegmentIds ids{};
        const std::int16_t result = NetMgtReadPropertyIDValues(index, object, property, segment, ids, more);
        // IDs from earlier segments stay in members on this path, so the list is complete only if
        // the result is 0.
        if (result != 0) return result;
        for (const ObjectId id : ids) {
            // A zero slot is skipped, not taken as the end, so IDs after a gap still count. A full
            // first segment and a second with 3 IDs and 29 zeros give 35 members; duplicates are
            // kept.
            if (id != 0) members.push_back(id);
        }
    }
    return 0;
}

}  // namespace nimbrel
