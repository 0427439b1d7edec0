/*
 * Grants, removes and queries an object's rights on a path by sending fixed-size records to the
 * selected server. Granting has its own layout because it carries a rights word; removal and query
 * share the shorter one and differ by command code. Only the query reads a reply.
 */
#include "netmgt/objects_trustees.h"

#include "common/bytes.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/request.h"

namespace nimbrel {

// 12 + 48 = 60 with the rights word, 10 + 48 = 58 without it. A path width changed alone fails
// here before PutText could shorten paths unnoticed.
static_assert(12 + kTrusteePathWidth == kAddTrusteeRequestSize);
static_assert(10 + kTrusteePathWidth == kTrusteePathRequestSize);

// The rights word at 10..11 moves the path to 12. PutText cuts the path at 48 bytes without
// reporting it, so callers must keep its encoded form within that length.
std::array<std::uint8_t, kAddTrusteeRequestSize> EncodeAddTrustee(ObjectId trustee, const std::string& path,
                                                                  std::int16_t rights) {
    std::array<std::uint8_t, kAddTrusteeRequestSize> r{};
    PutU32(r, 0, kAddTrusteeCode);
    PutI32(r, 6, trustee);
    PutI16(r, 10, rights);
    PutText(r, 12, kTrusteePathWidth, path);
    return r;
}

std::array<std::uint8_t, kTrusteePathRequestSize> EncodeTrusteePath(std::uint32_t code, ObjectId object,
                                                                    const std::string& path) {
    std::array<std::uint8_t, kTrusteePathRequestSize> r{};
    PutU32(r, 0, code);
    PutI32(r, 6, object);
    PutText(r, 10, kTrusteePathWidth, path);
    return r;
}

// rights goes out as given, with no range check, and 0 means only that the instruction was issued.
std::int16_t NetMgtAddTrusteeToObject(std::int16_t index, ObjectId trustee, const std::string& path,
                                      std::int16_t rights) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtAddTrusteeToObject");
    NetMgt_SendInstruction(handle, kAddTrusteeCode, EncodeAddTrustee(trustee, path, rights),
                           "add trustee to object");
    return 0;
}

std::int16_t NetMgtDeleteTrusteeFromObject(std::int16_t index, ObjectId trustee, const std::string& path) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtDeleteTrusteeFromObject");
    NetMgt_SendInstruction(handle, kDeleteTrusteeCode, EncodeTrusteePath(kDeleteTrusteeCode, trustee, path),
                           "delete trustee from object");
    return 0;
}

std::int16_t NetMgtGetObjectEffectiveRights(std::int16_t index, ObjectId object, const std::string& path,
                                            std::int16_t& rights) {
    const std::int16_t handle = SelectServer(index);
    if (handle == 0) return kNotOpen;
    TraceScope trace(kNetWFunc, "NetMgtGetObjectEffectiveRights");
    NetMgt_SendInstruction(handle, kEffectiveRightsCode, EncodeTrusteePath(kEffectiveRightsCode, object, path),
                           "get object effective rights");
    std::array<std::uint8_t, kEffectiveRightsReplySize> reply{};
    NetMgt_ReadResult(handle, kResultArea, reply, "get object effective rights");
    // The word is taken as signed, so one with its top bit set comes out negative: 0xFFFF gives
    // -1. On kNotOpen rights keeps the caller's old value.
    rights = GetI16(reply, 0);
    return 0;
}

}  // namespace nimbrel
