// The configuration text of a jukebox, as the console's jukeboxes grid and
// the command line show it: shelves, drives, and where its changer sits.
#pragma once

#include <string>
#include <string_view>

#include "netmgt/jukebox_info.h"

namespace nimbrel {

// The words of a configuration: |1, |2, |3 the numbers each one names.
struct JukeboxWords {
    std::string oneDrive;     // "|1 Shelves, |2 Drive=" (|1 shelves, |2 drives)
    std::string drives;       // "|1 Shelves, |2 Drives="
    std::string onBoard;      // ", Changer on board |1, SCSI id |2, LUN |3"
    std::string serialId;     // ", Serial ID=|1"
    std::string comPort;      // ", COM|1-|2"
    std::string lunOnScsi;    // ", LUN Changer on SCSI board |1, ID |2"
    std::string onScsi;       // ", Changer on SCSI board |1, ID |2"
};
// What nimbrel prints, whatever the bank.
const JukeboxWords& EnglishJukeboxWords();

// "100 Shelves, 2 Drives=060 070, Changer on SCSI board 0, ID 6"; each drive
// shows its board, SCSI id and LUN in hexadecimal. afterLaterDrives follows
// every drive from the fifth on (the console breaks the line there).
std::string JukeboxConfiguration(const JukeboxRecord& record, const JukeboxWords& words = EnglishJukeboxWords(),
                                 std::string_view afterLaterDrives = {});

// Drives from the fifth on do not fit one line of the console's grid.
constexpr std::size_t kJukeboxDrivesOnOneLine = 4;

}  // namespace nimbrel
