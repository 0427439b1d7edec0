// Trustee rights of objects on volume paths.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "netmgt/objects_names.h"

namespace nimbrel {

// Each code is used twice per request, inside the record and as the argument of
// NetMgt_SendInstruction, and the two must agree.
constexpr std::uint32_t kAddTrusteeCode = 0xA7DE;
constexpr std::uint32_t kDeleteTrusteeCode = 0xABDE;
constexpr std::uint32_t kEffectiveRightsCode = 0xAFDE;
// Counted in bytes after conversion to the wire code page. Both request sizes below include it,
// and static asserts in the source file tie the three together.
constexpr std::size_t kTrusteePathWidth = 48;
constexpr std::size_t kAddTrusteeRequestSize = 60;
constexpr std::size_t kTrusteePathRequestSize = 58;  // delete trustee, effective rights
constexpr std::size_t kEffectiveRightsReplySize = 2;

// 6: trustee ID; 10: rights; 12: path (48).
std::array<std::uint8_t, kAddTrusteeRequestSize> EncodeAddTrustee(ObjectId trustee, const std::string& path,
                                                                  std::int16_t rights);
// 6: object ID; 10: path (48).
std::array<std::uint8_t, kTrusteePathRequestSize> EncodeTrusteePath(std::uint32_t code, ObjectId object,
                                                                    const std::string& path);

// 0, or 66 when the protocol file is closed.
std::int16_t NetMgtAddTrusteeToObject(std::int16_t index, ObjectId trustee, const std::string& path,
                                      std::int16_t rights);
std::int16_t NetMgtDeleteTrusteeFromObject(std::int16_t index, ObjectId trustee, const std::string& path);
// rights is an output, set only when the result is 0.
std::int16_t NetMgtGetObjectEffectiveRights(std::int16_t index, ObjectId object, const std::string& path,
                                            std::int16_t& rights);

}  // namespace nimbrel
