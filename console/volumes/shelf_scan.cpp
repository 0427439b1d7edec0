#include "console/volumes/shelf_scan.h"

#include <algorithm>
#include <charconv>
#include <sstream>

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

std::optional<int> WholeNumber(const std::string& text) {
    std::string t = text;
    t.erase(0, t.find_first_not_of(' '));
    t.erase(t.find_last_not_of(' ') + 1);
    int value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return value;
}

std::string Hex(std::int32_t value) {
    std::ostringstream out;
    out << std::uppercase << std::hex << static_cast<std::uint32_t>(value);
    return out.str();
}

}  // namespace

std::optional<std::string> CheckShelfRange(const std::string& from, const std::string& to, int maxShelf,
                                           ShelfRange& range) {
    auto first = WholeNumber(from);
    auto last = WholeNumber(to);
    if (!first || !last || *first < 1 || *last < 1 || *first > maxShelf || *last > maxShelf)
        return LoadText(1654, {{"|1", std::to_string(maxShelf)}});
    if (*first > *last) return LoadText(1655, {{"|1", std::to_string(*first)}, {"|2", std::to_string(*last)}});
    range.first = static_cast<std::int16_t>(*first);
    range.last = static_cast<std::int16_t>(*last);
    return std::nullopt;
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
    progress.percent = count > 0 ? 100 * done / count : 0;
    if (progress.percent >= 100) {
        Ui().MessageBox(LoadText(1688, {{"|1", std::to_string(progress.found)}}), kStyleInformation, LoadText(1687));
        progress.close = true;
    }
    return progress;
}

}  // namespace nimbrel::console
