// Requests that list, describe, rename and dismount the volumes of a server
// and tell who uses them.
#pragma once

#include <cstdint>
#include <string>

#include "netmgt/connection_requests.h"
#include "netmgt/volume_records.h"

namespace nimbrel {

std::int16_t NetMgtGetVolumesInfo(std::int16_t index, std::int16_t firstVolumeNumber, VolumeListPage& page);
std::int16_t NetMgtGetVolumeInfo(std::int16_t index, std::int16_t volumeNumber, VolumeRecord& volume);
// flagR (when given) becomes true for a volume with bit value 8; flagT (when
// given) keeps its value only for a volume held in the Mirrorplex.
std::string NetMgt_GetVolumeName(std::int16_t index, std::int16_t volumeNumber, std::int16_t* flagR = nullptr,
                                 std::int16_t* flagT = nullptr);
std::string NetMgtGetVolumePath(std::int16_t index, std::int16_t volumeNumber);
std::int16_t NetMgtGetCurrentNumberOFVolumes(std::int16_t& index);
// Cuts the caller's name at its first ":" (from the second character on).
std::int16_t NetMgtRenameVolume(std::int16_t index, std::int16_t volumeNumber, std::string& newName);
std::int16_t NetMgtRenameDismountedVolume(std::int16_t index, std::string& oldName, std::string& newName);
// 0 when the name read back confirms the rename, else 100.
std::int16_t NetMgt_VolumeRenameAndCheck(std::int16_t index, std::int16_t volumeNumber, std::string& newName,
                                         std::string& nameReadBack);
// 0, or 100 when the volume is still there and flag AND its Mirrorplex bit hold.
std::int16_t NetMgtDismountVolume(std::int16_t index, std::int16_t volumeNumber, std::int16_t value,
                                  std::int16_t& flag);
std::int16_t NetMgtGetVolumeUsersNo(std::int16_t index, std::int16_t volumeNumber);  // -1 when not open
// userIndex is not sent: the server answers the next user at each call.
std::int16_t NetMgtGetVolumeUsersInfo(std::int16_t index, std::int16_t volumeNumber, std::int16_t userIndex,
                                      ConnectionRecord& record);
std::int16_t NetMgtGetVolumeListByUser(std::int16_t index, std::int32_t& connectionNumber, VolumeRecord& volume);
std::int16_t NetMgtGetVolumeTrustees(std::int16_t index, const std::string& path, std::int16_t sequence,
                                     std::string& trusteeName, std::int16_t& rights);
std::int16_t NetMgtSetVolumeMAVRENUsedFlag(std::int16_t index, std::int16_t volumeNumber, const std::string& name,
                                           std::int16_t flag);  // always -1

}  // namespace nimbrel
