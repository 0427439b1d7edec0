#include "netmgt/objects_names.h"

#include <utility>

#include "common/bytes.h"
#include "common/codepage.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/request.h"

namespace nimbrel {

namespace {
constexpr std::size_t kScanPatternWidth = 32;
static_assert(8 + kObjectNameWidth == kGetObjectIdRequestSize);
// The search pattern has its own width of 32, not the 48 of an object name: 12 + 32 = 44 bytes.
static_assert(12 + kScanPatternWidth == kScanObjectRequestSize);
static_assert(2 + kObjectNameWidth == kGetObjectNameReplySize);
static_assert(12 + kObjectNameWidth == kScanObjectReplySize);
}  // namespace

std::string FixedText(std::string text, std::size_t characters) {
    const std::size_t length = Utf8Length(text);
    if (length >= characters) return Utf8Left(text, characters);
    text.append(characters - length, ' ');
    return text;
}

std::string TrimTrailingBlanks(const std::string& text) {
    // An empty text or one of blanks only finds nothing and gives an empty string. A zero
    // character is not a blank, so in a padded name it stays while the blanks behind it go.
    const auto end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string TrimTrailingBlanks(std::string&& text) {
    const auto end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? 0 : end + 1);
    return std::move(text);
}

std::array<std::uint8_t, kGetObjectIdRequestSize> EncodeGetObjectId(const std::string& name, std::int16_t type) {
    std::array<std::uint8_t, kGetObjectIdRequestSize> r{};
    PutU32(r, 0, kGetObjectIdCode);
    PutU16(r, 4, 0);
    PutI16(r, 6, type);
    PutText(r, 8, kObjectNameWidth, name);
    return r;
}

std::array<std::uint8_t, kGetObjectNameRequestSize> EncodeGetObjectName(ObjectId id) {
    std::array<std::uint8_t, kGetObjectNameRequestSize> r{};
    PutU32(r, 0, kGetObjectNameCode);
    PutU16(r, 4, 0);
    PutI32(r, 6, id);
    return r;
}

std::array<std::uint8_t, kScanObjectRequestSize> EncodeScanObject(ObjectId lastId, std::int16_t type) {
    std::array<std::uint8_t, kScanObjectRequestSize> r{};
    PutU32(r, 0, kScanObjectCode);
    PutU16(r, 4, 0);
    // The position of the scan: -1 at the start, then the ID from the reply before.
    PutI32(r, 6, lastId);
    PutI16(r, 10, type);
    // The pattern accepts any name, so the type alone limits the scan.
    PutText(r, 12, kScanPatternWidth, "*");
    return r;
}

ObjectNameReply DecodeObjectName(std::span<const std::uint8_t> reply) {
    return {GetI16(reply, 0), TextKeepZero(reply, 2, kObjectNameWidth)};
}

ScanObjectReply DecodeScanObject(std::span<const std::uint8_t> reply) {
    ScanObjectReply s;
    s.Id = GetI32(reply, 0);
    // 2 bytes not used at offset 4
    s.Type = GetI16(reply, 6);
    s.Status = GetI32(reply, 8);
    s.Name = TextKeepZero(reply, 12, kObjectNameWidth);
    return s;
}

std::int16_t NetMgtGetObjectID(std::int16_t index, const std::string& name, std::int16_t type, ObjectId& id) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtGetObjectID");
    const auto record = EncodeGetObjectId(name, type);
    NetMgt_SendInstruction(handle, kGetObjectIdCode, record, "get object ID");
    // A zeroed buffer: a short reply gives ID 0 ("not found"), never a stale ID.
    std::array<std::uint8_t, kGetObjectIdReplySize> reply{};
    NetMgt_ReadResult(handle, kResultArea, reply, "get object ID");
    // A return of 0 says only that the exchange took place, so callers have to look at id to tell
    // whether the object was found.
    id = GetI32(reply, 0);
    return 0;
}

std::int16_t NetMgtGetObjectName(std::int16_t index, ObjectId& id, std::string& name, std::int16_t& type) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtGetObjectName");
    const auto record = EncodeGetObjectName(id);
    NetMgt_SendInstruction(handle, kGetObjectNameCode, record, "get object name");
    std::array<std::uint8_t, kGetObjectNameReplySize> reply{};
    NetMgt_ReadResult(handle, kResultArea, reply, "get object name");
    auto decoded = DecodeObjectName(reply);
    type = decoded.Type;
    name = FixedText(std::move(decoded.Name), kObjectNameWidth);
    return 0;
}

std::int32_t NetMgtScanObject(std::int16_t index, std::int16_t& type, ObjectId& lastId, std::string& name,
                              std::int16_t& outType) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtScanObject");
    const auto record = EncodeScanObject(lastId, type);
    NetMgt_SendInstruction(handle, kScanObjectCode, record, "scan object");
    std::array<std::uint8_t, kScanObjectReplySize> reply{};
    NetMgt_ReadResult(handle, kResultArea, reply, "scan object");
    auto decoded = DecodeScanObject(reply);
    if (decoded.Status != 0) {
        lastId = 0;
        return decoded.Status;
    }
    lastId = decoded.Id;
    name = FixedText(std::move(decoded.Name), kObjectNameWidth);
    outType = decoded.Type;
    return 0;
}

}  // namespace nimbrel
