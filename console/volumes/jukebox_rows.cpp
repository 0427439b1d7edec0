/*
 * Formats a jukebox record as the texts of one grid row, and separately relays the server's dialog
 * screens to the user. The row is computed from the record alone, while the relay is a blocking
 * loop of server calls and message boxes that runs until the server's status is no longer 1.
 */
#include "console/volumes/jukebox_rows.h"

#include <sstream>

#include "common/trace.h"
#include "common/ui.h"
#include "netmgt/dialog_screens.h"

namespace nimbrel::console {

namespace {

constexpr std::uint32_t kKindMask = 0xFF000000u;
constexpr std::uint32_t kKindBoard = 0x80000000u;
constexpr std::uint32_t kKindSerial = 0x40000000u;
constexpr std::uint32_t kKindLun = 0x20000000u;
constexpr std::size_t kDrivesOnOneLine = 4;

// The cast prints the 16-bit pattern without a sign: 10 gives "A" and -1 gives "FFFF".
std::string Hex(std::int16_t value) {
    std::ostringstream out;
    out << std::uppercase << std::hex << static_cast<std::uint16_t>(value);
    return out.str();
}

// Keeps the text before the first NUL. Without a NUL, find returns npos and substr keeps
// everything.
std::string Cut(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

JukeboxRow MakeJukeboxRow(const JukeboxRecord& r, int number) {
    JukeboxRow row;
    row.number = std::to_string(number);
    row.model = Cut(r.IdentificationB) + "-" + Cut(r.IdentificationA);
    const std::size_t drives = JukeboxDrivesInTable(r);
    std::string c = std::to_string(r.ShelfCount) + " Shelves, " + std::to_string(r.DriveCount) +
                    (r.DriveCount == 1 ? " Drive=" : " Drives=");
    for (std::size_t i = 0; i < drives; ++i) {
        if (i > 0) c += " ";
        // Board, id and LUN are joined without separators, so board 0, id 10, LUN 0 reads "0A0".
        c += Hex(r.DriveTableA[i]) + Hex(r.DriveTableB[i]) + Hex(r.DriveTableC[i]);
        if (i >= kDrivesOnOneLine) {
            row.twoLines = true;
            c += "\r\n";
        }
    }
    // Only the top byte selects the changer text, and it must match exactly: 0x80000001 is a board
    // changer, while 0xC0000000 equals none of the kinds and takes the last branch.
    const auto kind = static_cast<std::uint32_t>(r.ChangerKind) & kKindMask;
    const auto& a = r.ChangerAddress;
    if (kind == kKindBoard) {
        c += ", Changer on board " + std::to_string(a[0]) + ", SCSI id " + std::to_string(a[1]) + ", LUN " +
             std::to_string(a[2]);
    } else if (kind == kKindSerial) {
        // A SerialCheck of -1 leaves out the serial ID; the COM part is written either way.
        if (r.SerialCheck != -1) c += ", Serial ID=" + std::to_string(a[0]);
        c += ", COM" + std::to_string(a[1]) + "-" + std::to_string(a[2]);
    } else if (kind == kKindLun) {
        c += ", LUN Changer on SCSI board " + std::to_string(r.DriveTableA[0]) + ", ID " + std::to_string(r.DriveTableB[0]);
    } else {
        c += ", Changer on SCSI board " + std::to_string(r.DriveTableA[0]) + ", ID " + std::to_string(r.DriveTableB[0]);
    }
    row.configuration = c;
    row.shelves = std::to_string(r.ShelfCount);
    row.changerBit = (r.ChangerKind & 1) ? "-1" : "0";
    return row;
}

std::int16_t HandleJukeboxAccordingToScreens(std::int16_t index, std::int16_t /*jukeboxNumber*/) {
    TraceScope trace("frmRemoteConsole", "HandleJukeboxAccordingToScreens");
    std::int16_t status = 0;
    do {
        // Declared inside the loop so that each pass starts with an empty prompt and no values
        // left from the previous screen.
        std::int32_t dialog = 0;
        std::string prompt;
        std::int16_t buttons = 0;
        status = NetMgtGetDialogInformation(index, dialog, prompt, buttons);
        // Status 0 shows the last prompt as a plain notice; its answer is not sent back.
        if (status == 0) {
            if (!prompt.empty()) Ui().MessageBox(prompt, buttons, "");
        } else if (!prompt.empty()) {
            const int answer = Ui().MessageBox(prompt, buttons, "");
            // An answer other than OK, Cancel or Retry sends no key; the loop then depends on
            // status alone.
            const char* key = answer == kAnswerOk ? "%c" : answer == kAnswerCancel ? "%a" : answer == kAnswerRetry ? "%r" : nullptr;
            if (key) NetMgtReturnDialogKey(index, dialog, key);
        }
    } while (status == 1);
    return 0;
}

}  // namespace nimbrel::console
