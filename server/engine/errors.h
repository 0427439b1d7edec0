// Status numbers the simulated servers answer in the result area. The ones the
// console names (Mirrorplex 1, 39, 135, 183; swap test -1, -2, -3) are fixed
// by the clients; the others are ours, listed in server/README.md.
#pragma once

#include <cstdint>

namespace nimbrel::sim {

enum Status : std::uint32_t {
    kDone = 0,
    // Mirrorplex
    kMirrorBusy = 1,
    kMirrorNoSpace = 39,
    kMirrorAlready = 135,
    kVolumeExists = 183,
    // Jukeboxes
    kNoSuchJukebox = 2,
    kNoSuchShelf = 3,
    kNoSuchDrive = 4,
    kShelfEmpty = 5,
    kDriveEmpty = 6,
    kDriveOccupied = 7,
    kJukeboxBusy = 8,
    kNothingRunning = 9,
    kNoFreeShelf = 11,
    kWrongDialog = 12,
    // Volumes
    kVolumeInUse = 0x94,
    kNoSuchVolume = 0x98,
    kBadName = 0x9A,
    kInvalidPath = 0x9C,
    // Connections
    kNoSuchConnection = 0xFD,
    // Object database
    kNoSuchMember = 0xEA,
    kMemberExists = 0xE9,
    kPropertyExists = 0xED,
    kObjectExists = 0xEE,
    kNotASet = 0xE8,
    kNoSuchProperty = 0xFB,
    kNoSuchObject = 0xFC,
    kBadPassword = 0xDE,
    kNoRights = 0xC6,
    // Malformed, short or unknown instruction.
    kBadRequest = 0xFF,
};

// Swap test start answers (signed, sent as 32-bit words).
constexpr std::int32_t kSwapJukeboxError = -1;
constexpr std::int32_t kSwapMountError = -2;
constexpr std::int32_t kSwapUsersConnected = -3;

}  // namespace nimbrel::sim
