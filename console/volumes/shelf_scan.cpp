/*
 * Turns the shelf numbers typed for a scan into 16-bit values and carries out one poll of a
 * running scan. A poll keeps no state of its own: it asks for the whole range again each time,
 * counts from zero and shows its message boxes itself. What has to outlast a poll, the shelves
 * whose error was already shown, lives in the set the caller passes in. The returned close tells
 * the caller that there is nothing left to poll for.
 */
#include "console/volumes/shelf_scan.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sstream>

#include "common/error.h"
#include "common/texts.h"
#include "common/trace.h"
#include "common/ui.h"
#include "netmgt/jukebox_scan.h"

namespace nimbrel::console {

namespace {

constexpr int kControllerTextBase = 1920;
constexpr int kControllerTextLast = 1920 + 255;
constexpr std::uint8_t kDiscPresent = 0;
constexpr std::uint8_t kNoDisc = 4;
constexpr std::uint8_t kDiscInDrive = 10;
constexpr std::uint8_t kNotScanned = 255;
// The run-time error of a number too large for its 16 bits.
constexpr int kErrorOverflow = 6;

// The unsigned cast prints a negative code as its 32-bit pattern, so -1 is logged as FFFFFFFF.
std::string Hex(std::int32_t value) {
    std::ostringstream out;
    out << std::uppercase << std::hex << static_cast<std::uint32_t>(value);
    return out.str();
}

}  // namespace

std::int16_t ShelfNumberAsTyped(const std::string& text) {
    std::size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos) return 0;
    const bool negative = text[at] == '-';
    if (text[at] == '-' || text[at] == '+') ++at;
    std::int64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 10 + (text[at] - '0');
        // Stopping here keeps a long run of digits from overflowing the sum. 32768 itself must
        // pass, because with a minus sign it is the lowest 16-bit value; without one the range
        // test below refuses it.
        if (value > 32768) break;
    }
    if (negative) value = -value;
    if (value < INT16_MIN || value > INT16_MAX) throw RaisedError(kErrorOverflow, "Corvane", "Overflow");
    return static_cast<std::int16_t>(value);
}

std::string ControllerErrorText(std::int32_t code) {
    const int id = kControllerTextBase + code;
    std::string text = code > 0 && id <= kControllerTextLast ? LoadText(id) : std::string();
    return text.empty() ? LoadText(1851, {{"|1", std::to_string(code)}}) : text;
}

ScanProgress PollShelfScan(std::int16_t index, std::int32_t jukebox, ShelfRange range,
                           std::set<int>& reportedShelves) {
    TraceScope trace("frmScanProgress", "RefreshInfo");
    ScanProgress progress;
    int done = 0;
    // The counter is an int because it steps past range.last, which may be close to 32767. A range
    // of 1 to 200 is asked as 1 to 160 and 161 to 200, and shelf 161 is then byte 0 of the second
    // answer.
    for (int from = range.first; from <= range.last; from += kShelvesPerStatusRequest) {
        const int to = std::min(from + kShelvesPerStatusRequest - 1, static_cast<int>(range.last));
        ShelfStatusBytes shelves{};
        const std::int32_t result = NetMgtGetCurrentScanStatus(index, jukebox, static_cast<std::int16_t>(from),
                                                               static_cast<std::int16_t>(to), shelves);
        if (result != 0) {
            Ui().MessageBox(LoadText(1685) + ControllerErrorText(result), kStyleExclamation, "");
            LogError(std::nullopt, "Server returned JCM error 0x" + Hex(result));
            progress.close = true;
            return progress;
        }
        for (int shelf = from; shelf <= to; ++shelf) {
            const std::uint8_t status = shelves[static_cast<std::size_t>(shelf - from)];
            if (status == kNotScanned) continue;
            // A failing shelf counts as done too; otherwise one bad shelf would hold the
            // percentage below 100.
            ++done;
            if (status == kDiscPresent) {
                ++progress.found;
            } else if (status != kNoDisc && status != kDiscInDrive && reportedShelves.insert(shelf).second) {
                // One box per failing shelf and scan, not one at every poll.
                Ui().MessageBox(LoadText(1686, {{"|1", std::to_string(shelf)}}) + ControllerErrorText(status),
                                kStyleExclamation, "");
            }
        }
    }
    const int count = range.last - range.first + 1;
    // Whole division rounds down, so 199 of 200 shelves give 99 and 100 means that no shelf is
    // left unscanned.
    progress.percent = count > 0 ? 100 * done / count : 0;
    if (progress.percent >= 100) {
        Ui().MessageBox(LoadText(1688, {{"|1", std::to_string(progress.found)}}), kStyleInformation, LoadText(1687));
        progress.close = true;
    }
    return progress;
}

}  // namespace nimbrel::console
