// Properties of database objects: items (text in 128-byte segments) and
// sets (32 object IDs per segment), and writing an item by object name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "netmgt/objects_names.h"

namespace nimbrel {

constexpr std::uint32_t kReadPropertyCode = 0x4C00;
constexpr std::uint32_t kWritePropertyCode = 0x5000;
constexpr std::uint32_t kCreatePropertyCode = 0x5400;
constexpr std::uint32_t kScanPropertyCode = 0x5800;
constexpr std::size_t kPropertyValueWidth = 128;
constexpr std::size_t kSetIdsPerSegment = 32;
constexpr std::size_t kCreatePropertyRequestSize = 44;
constexpr std::size_t kScanPropertyRequestSize = 46;
constexpr std::size_t kScanPropertyReplySize = 48;
constexpr std::size_t kReadPropertyRequestSize = 44;
constexpr std::size_t kReadPropertyReplySize = 130;
constexpr std::size_t kWritePropertyRequestSize = 172;
// Segments are numbered 1..255 on the server; a set is never read past that.
constexpr std::int16_t kMaxPropertySegments = 255;

using SetSegmentIds = std::array<ObjectId, kSetIdsPerSegment>;  // ID n at [n - 1]

std::array<std::uint8_t, kCreatePropertyRequestSize> EncodeCreateProperty(ObjectId object, std::int16_t flags,
                                                                          const std::string& property);
std::array<std::uint8_t, kScanPropertyRequestSize> EncodeScanProperty(ObjectId object, const std::string& property);
std::array<std::uint8_t, kReadPropertyRequestSize> EncodeReadProperty(ObjectId object, std::int16_t segment,
                                                                      const std::string& property);
std::array<std::uint8_t, kWritePropertyRequestSize> EncodeWriteProperty(ObjectId object, std::int16_t segment,
                                                                        const std::string& property,
                                                                        const std::string& value);

// 0 when the word at offset 44 is 0 (the property exists), else 100.
std::int16_t DecodeScanProperty(std::span<const std::uint8_t> reply);
// -1 when the segment word W is 2 or 3 (more segments follow), else 0.
std::int16_t MoreSegmentsFlag(std::span<const std::uint8_t> reply);
// The item value at offset 2, cut at its zero.
std::string DecodePropertyValue(std::span<const std::uint8_t> reply);
// The 32 IDs at offset 2, each assembled big-endian (00 00 01 02 gives 258).
SetSegmentIds DecodePropertyIds(std::span<const std::uint8_t> reply);

// Results 0 ("empty" where the request reads nothing back), or 66 when the
// protocol file is closed.
std::int16_t NetMgtCreateProperty(std::int16_t index, ObjectId object, const std::string& property,
                                  std::int16_t& flags);
// 0 when the property exists, else 100. The two out values are not filled.
std::int16_t NetMgtScanProperty(std::int16_t index, ObjectId object, const std::string& property,
                                std::int32_t& unused1, std::int32_t& unused2);
std::int16_t NetMgtReadPropertyValue(std::int16_t index, ObjectId object, const std::string& property,
                                     std::int16_t& segment, std::string& value, std::int16_t& more);
std::int16_t NetMgtReadPropertyIDValues(std::int16_t index, ObjectId object, const std::string& property,
                                        std::int16_t segment, SetSegmentIds& ids, std::int16_t& more);
std::int16_t NetMgtWritePropertyValue(std::int16_t index, ObjectId object, const std::string& property,
                                      std::int16_t& segment, const std::string& value);

// Writes segment 1 of an item property, creating the property when it is
// missing. object 0 = look it up by name and type. 0 when written; 99 when
// no object ID was found (or the property could not be created for a given
// ID); 66 when closed.
std::int16_t NetMgt_Write_PropertyValue(std::int16_t index, const std::string& objectName, std::int16_t type,
                                        ObjectId object, const std::string& property, const std::string& value);

// Every member ID of a set property, segment by segment from 1 while the
// server reports more; zero IDs are skipped. Stops after
// kMaxPropertySegments segments (logged), so a server that never clears
// the flag cannot hang the caller. Returns the first non-zero result, else 0.
std::int16_t ReadSetPropertyMembers(std::int16_t index, ObjectId object, const std::string& property,
                                    std::vector<ObjectId>& members);

}  // namespace nimbrel
