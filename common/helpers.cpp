#include "common/helpers.h"


#include <algorithm>
#include <cctype>
#include <chrono>
#include <numeric>
#include <optional>
#include <thread>

#include "common/codepage.h"
#include "common/long_action.h"
#include "common/settings.h"
#include "common/trace.h"
#include "common/ui.h"

namespace nimbrel {
namespace {
bool g_busy = false;
// The busy state is an action that must finish: bounded, with a sign of life.
std::optional<LongAction> g_busyAction;
}  // namespace

bool BusyFlag() { return g_busy; }

void EnterBusy() {
    if (g_busy) return;
    Ui().SetBusy(true);
    g_busy = true;
    g_busyAction.emplace("", LongAction::MustFinish);
}

void LeaveBusy() {
    if (!g_busy) return;
    g_busyAction.reset();
    Ui().SetBusy(false);
    g_busy = false;
}

void ShowStatus(const std::string& text) { Ui().ShowStatus(text); }

// Sleeps in short slices and lets window messages run between them, so a
// window waiting on a server still repaints.
void Wait(int seconds) {
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(seconds * 1000);
    while (steady_clock::now() < end) {
        Ui().DoEvents();
        auto left = duration_cast<milliseconds>(end - steady_clock::now());
        std::this_thread::sleep_for(std::min(left, milliseconds(50)));
    }
}

void TextToBytes(std::span<std::uint8_t> field, const std::string& text) {
    std::fill(field.begin(), field.end(), 0);
    // Character by character, so a double-byte character never ends up cut in half.
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < text.size() && used < field.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        std::string wire = c < 0x80 ? text.substr(i, 1) : ToWireBytes(text.substr(i, len));
        if (used + wire.size() > field.size()) break;
        for (char b : wire) field[used++] = static_cast<std::uint8_t>(b);
        i += len;
    }
}

std::string BytesToText(std::span<const std::uint8_t> field) { return FromWireBytes(field); }

std::string TextBeforeZero(const std::string& text) {
    std::size_t z = text.find('\0');
    return z == std::string::npos ? std::string() : text.substr(0, z);
}

std::string TextThroughZero(const std::string& text) {
    std::size_t z = text.find('\0');
    return z == std::string::npos ? std::string() : text.substr(0, z + 1);
}

namespace {

// The order of a selection from the top: the greatest remaining name goes to
// the last free place, the first found among equal ones, so equal names come
// out in reverse order of entry (ids follow them). Reached with one sort, as a
// server's users list has thousands of names.
template <typename Move>
void SelectionSort(std::vector<std::string>& names, int count, Move move) {
    if (count <= 0) return;
    const auto n = static_cast<std::size_t>(std::min<std::size_t>(count, names.size()));
    std::vector<std::string> work(names.begin(), names.begin() + static_cast<long>(n));
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&work](std::size_t a, std::size_t b) {
        const int c = work[a].compare(work[b]);
        return c < 0 || (c == 0 && a > b);
    });
    for (std::size_t p = 0; p < n; ++p) {
        names[p] = work[order[p]];
        move(p, order[p]);
    }
}

}  // namespace

void SortNames(std::vector<std::string>& names, int count) {
    SelectionSort(names, count, [](std::size_t, std::size_t) {});
}

void SortNamesWithIds(std::vector<std::string>& names, std::vector<std::int32_t>& ids, int count) {
    if (count <= 0) return;
    std::vector<std::int32_t> workIds(ids.begin(),
                                      ids.begin() + std::min<long>(count, static_cast<long>(ids.size())));
    std::vector<std::int32_t> sorted(workIds.size());
    SelectionSort(names, count, [&](std::size_t to, std::size_t from) {
        if (to < sorted.size() && from < workIds.size()) sorted[to] = workIds[from];
    });
    std::copy(sorted.begin(), sorted.end(), ids.begin());
}

int GetPlatformId() { return 2; }

// Stand-in for the registry: the provider order is the setting
// PrimaryProvider of section Network in the shared settings file.
int ReadRegistryValue(const std::string&, const std::string&, std::string& value) {
    std::string v = ReadSettingText("Network", "PrimaryProvider", "", GetProgramIdentity().settingsFile);
    if (!v.empty()) value = v;
    return 0;
}

int GetPrimaryNetwork(bool ntFlag) {
    std::string value;
    if (ntFlag) ReadRegistryValue("system\\CurrentControlSet\\Control\\NetworkProvider\\Order", "ProviderOrder", value);
    else ReadRegistryValue("Network\\Logon", "PrimaryProvider", value);
    std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
    return value.find("microsoft") != std::string::npos ? 2 : 1;
}

}  // namespace nimbrel
