// The console's forwarding layer: the windows call the request catalogue
// through these, always for the console's one server (table element 1).
// Most forward one-to-one (the using-declarations); the few with a
// difference are written out.
#pragma once

#include <cstdint>
#include <string>

#include "netmgt/connection_requests.h"
#include "netmgt/jukebox_discs.h"
#include "netmgt/jukebox_info.h"
#include "netmgt/jukebox_scan.h"
#include "netmgt/jukebox_swaptest.h"
#include "netmgt/dialog_screens.h"
#include "netmgt/mirror_requests.h"
#include "netmgt/server_requests.h"
#include "netmgt/volume_requests.h"

namespace nimbrel::console::fw {

inline constexpr std::int16_t kServer = 1;

// True (-1) for any non-zero result of the request, the not-open value 66
// included; false (0) otherwise. Passes the server's own protocol handle.
std::int16_t NetMgtGetServerInfo();
// Mirrorplex start (sub-function 0) and the second form (sub-function 2).
std::int16_t NetMgtMirrorVolume(std::int16_t volumeNumber);
std::int16_t NetMgtMirrorVolumeSecondForm(std::int16_t volumeNumber);
// Only the low eight bits of the letter's code go on.
std::int16_t NetMgtSetMirrorDriveLetter(std::int32_t letterCode);

// Connection numbers come from grid cells as 32-bit numbers; a number that
// does not fit the request's 16 bits raises run-time error 6 (overflow)
// instead of naming another connection.
std::int16_t NetMgtGetConnectionInfo(std::int32_t connectionNumber, ConnectionRecord& record);
std::int16_t NetMgtDisconnectConnID(std::int32_t connectionNumber);
std::int16_t NetMgtSendMessage(std::int32_t connectionNumber, const std::string& message);

using nimbrel::NetMgtAbortScan;
using nimbrel::NetMgtDismountVolume;
using nimbrel::NetMgtGetCurrentScanStatus;
using nimbrel::NetMgtGetDialogInformation;
using nimbrel::NetMgtGetJBMountedVolumeIndex;
using nimbrel::NetMgtGetJukeboxInfo;
using nimbrel::NetMgtGetMirrorDrivesLetter;
using nimbrel::NetMgtGetNumOfJukeboxes;
using nimbrel::NetMgtGetServerEventCount;
using nimbrel::NetMgtGetVolumeInfo;
using nimbrel::NetMgtGetVolumeListByUser;
using nimbrel::NetMgtGetVolumePath;
using nimbrel::NetMgtGetVolumesInfo;
using nimbrel::NetMgtGetVolumeUsersInfo;
using nimbrel::NetMgtGetVolumeUsersNo;
using nimbrel::NetMgtJBDismountDiscToShelf;
using nimbrel::NetMgtJBDismountVolume;
using nimbrel::NetMgtJBMountDisc;
using nimbrel::NetMgtJBMountDiscFromShelf;
using nimbrel::NetMgtJBReplaceVolume;
using nimbrel::NetMgtReturnDialogKey;
using nimbrel::NetMgtScanShelves;
using nimbrel::NetMgtTestJBGetStatus;
using nimbrel::NetMgtTestJBStart;
using nimbrel::NetMgtTestJBStop;
using nimbrel::NetMgt_VolumeRenameAndCheck;

}  // namespace nimbrel::console::fw
