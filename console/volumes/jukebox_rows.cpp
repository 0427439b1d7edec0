/*
 * Turns a jukebox record into the texts of one grid row, and passes the server's dialog prompts to
 * the user and the answers back. The relay blocks its caller, asking for one screen after another
 * while the server answers with status 1.
 */
#include "console/volumes/jukebox_rows.h"

#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "netmgt/dialog_screens.h"

namespace nimbrel::console {

namespace {
// Keeps what precedes the first NUL of a field; without a NUL, find gives npos and the whole text
// stays.
std::string Cut(const std::string& text) { return text.substr(0, text.find('\0')); }
}  // namespace

JukeboxWords BankJukeboxWords() {
    return {LoadText(1768), LoadText(1769), LoadText(1770), LoadText(1771),
            LoadText(1772), LoadText(1773), LoadText(1774)};
}

JukeboxRow MakeJukeboxRow(const JukeboxRecord& r, int number, const JukeboxWords& words) {
    JukeboxRow row;
    row.number = std::to_string(number);
    row.model = Cut(r.IdentificationB) + "-" + Cut(r.IdentificationA);
    row.configuration = JukeboxConfiguration(r, words, "\r\n");
    row.twoLines = JukeboxDrivesInTable(r) > kJukeboxDrivesOnOneLine;
    row.shelves = std::to_string(r.ShelfCount);
    // Only the lowest bit counts: 3 gives "-1", 2 gives "0".
    row.changerBit = (r.ChangerKind & 1) ? "-1" : "0";
    return row;
}

std::int16_t HandleJukeboxAccordingToScreens(std::int16_t index, std::int16_t /*jukeboxNumber*/) {
    TraceScope trace("frmRemoteConsole", "HandleJukeboxAccordingToScreens");
    std::int16_t status = 0;
    // The variables start afresh on each pass, so an old prompt is not shown twice.
    do {
        std::int32_t dialog = 0;
        std::string prompt;
        std::int16_t buttons = 0;
        status = NetMgtGetDialogInformation(index, dialog, prompt, buttons);
        // Status 0 is a closing notice: shown if it has text, with no key returned.
        if (status == 0) {
            if (!prompt.empty()) Ui().MessageBox(prompt, buttons, "");
        } else if (!prompt.empty()) {
            const int answer = Ui().MessageBox(prompt, buttons, "");
            // Answers other than OK, Cancel and Retry send no key.
            const char* key = answer == kAnswerOk ? "%c" : answer == kAnswerCancel ? "%a" : answer == kAnswerRetry ? "%r" : nullptr;
            if (key) NetMgtReturnDialogKey(index, dialog, key);
        }
    } while (status == 1);
    return 0;
}

}  // namespace nimbrel::console
