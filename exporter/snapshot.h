// What one poll learned about one server: plain values the metrics page is
// built from, copied out of the request layer so a scrape never touches it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_count.h"
#include "netmgt/jukebox_info.h"
#include "netmgt/server_requests.h"

namespace nimbrel::exporter {

struct VolumeState {
    std::string name;
    std::int16_t number = 0;
    std::string type;          // "CD-ROM", "DOS" ...
    bool mounted = true;       // false: listed by an earlier poll, gone now
    std::int16_t users = -1;   // -1: not read
    bool copying = false;      // a Mirrorplex copy of it runs
    bool held = false;         // held in the Mirrorplex
    std::int16_t copyProgress = 0;  // percent; negative: the last copy failed
};

struct MirrorDriveState {
    bool present = false;
    char letter = 0;
    ByteCount totalBytes = 0;
    ByteCount freeBytes = 0;
};

// Shelf status bytes of the scan status, counted.
struct ShelfCounts {
    int disc = 0, empty = 0, inDrive = 0, error = 0, unscanned = 0;
};

struct ShelfError {
    int shelf = 0;
    int code = 0;
};

struct JukeboxState {
    int number = 0;
    std::string model;
    int shelves = 0;
    int drives = 0;
    JukeboxRecord record;
    std::int32_t errorCode = 0;  // the changer's word of the scan status
    bool shelvesRead = false;
    ShelfCounts counts;
    std::vector<ShelfError> shelfErrors;
};

struct ServerSnapshot {
    std::string name;     // as configured or found
    std::string protocol; // "ncp" | "smb" | ""
    bool up = false;
    bool everUp = false;  // info below is from a poll that worked
    ServerInformation info;
    std::int32_t eventCounter = 0;
    std::vector<VolumeState> volumes;
    MirrorDriveState mirror;
    std::vector<JukeboxState> jukeboxes;
    double pollSeconds = 0;
    std::uint64_t pollErrors = 0;
    std::uint64_t polls = 0;
    std::uint32_t pollTransfers = 0;
    double lastPollUnix = 0;
};

}  // namespace nimbrel::exporter
