/*
 * Looks up localized texts by number and fills in their placeholders. Installed tables merge into
 * one map, and LoadText adds the bank offset to the id before searching it; SelectTextBank sets
 * that offset from the user's locale, so it belongs before the first lookup. The map, offset and
 * generation count are shared by the whole process and have no lock.
 */
#include "common/texts.h"

#include <cstdlib>
#include <string_view>
#include <unordered_map>

namespace nimbrel {
namespace {

// Built at first use, so a table may be installed even while other static objects are being
// constructed.
std::unordered_map<int, const char*>& Table() {
    static std::unordered_map<int, const char*> table;
    return table;
}
int g_bankOffset = 0;
unsigned g_generation = 0;

}  // namespace

void InstallTextTable(std::span<const TextEntry> table) {
    for (const auto& e : table) Table()[e.id] = e.text;
    ++g_generation;
}

void ClearTextTablesForTests() {
    Table().clear();
    ++g_generation;
}

unsigned TextTablesGeneration() { return g_generation; }

int TextBankOffset() { return g_bankOffset; }
void SetTextBankOffsetForTests(int offset) { g_bankOffset = offset; }

int GetUserDefaultLangID() {
    const char* locale = nullptr;
    // The first variable that is not empty decides, even if its locale is unknown below and ends
    // in 1033.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            locale = v;
            break;
        }
    }
    if (!locale) return 1033;
    std::string_view l(locale);
    // Drops encoding and modifier: "ja_JP.UTF-8" becomes "ja_JP".
    l = l.substr(0, l.find_first_of(".@"));
    struct Known {
        std::string_view name;
        int id;
    };
    static constexpr Known known[] = {
        {"ja_JP", 1041}, {"ja", 0x11},    {"en_US", 1033}, {"en_GB", 2057}, {"en", 0x09},
        {"de_DE", 1031}, {"fr_FR", 1036}, {"es_ES", 3082}, {"it_IT", 1040}, {"zh_CN", 2052},
        {"zh_TW", 1028}, {"ko_KR", 1042}, {"C", 1033},     {"POSIX", 1033},
    };
    for (const auto& k : known)
        if (l == k.name) return k.id;
    return 1033;
}

void SelectTextBank() {
    if (GetUserDefaultLangID() == 1041) g_bankOffset = kJapaneseBankOffset;
}

// In the Japanese bank, id 283 is looked up as 4379; a text absent there does not fall back to
// English.
std::string LoadText(int id) {
    auto it = Table().find(id + g_bankOffset);
    return it == Table().end() ? std::string() : std::string(it->second);
}

std::string ReplacePlaceholders(std::string text,
                                std::initializer_list<std::pair<std::string_view, std::string>> pairs) {
    for (const auto& [placeholder, value] : pairs) {
        // An empty placeholder would match without advancing and loop forever.
        if (placeholder.empty()) continue;
        std::string out;
        std::size_t pos = 0;
        for (;;) {
            std::size_t hit = text.find(placeholder, pos);
            if (hit == std::string::npos) break;
            out.append(text, pos, hit - pos);
            out += value;
            // Continues behind the match, so a value containing its own placeholder is not
            // expanded again.
            pos = hit + placeholder.size();
        }
        out.append(text, pos, std::string::npos);
        text = std::move(out);
    }
    return text;
}

std::string LoadText(int id, std::initializer_list<std::pair<std::string_view, std::string>> pairs) {
    return ReplacePlaceholders(LoadText(id), pairs);
}

// For example, 93780000 ms are 1563 minutes: 1 day, 2 hours and 3 minutes, from texts 272, 276 and
// 279. A negative count is shown as zero minutes.
std::string FormatUpTime(std::int32_t milliseconds) {
    std::int32_t minutes = milliseconds / 60000;
    if (minutes < 0) minutes = 0;
    const std::int32_t days = minutes / 1440;
    const std::int32_t hours = (minutes / 60) % 24;
    const std::int32_t mins = minutes % 60;

    std::string day;
    if (days == 1) day = LoadText(272);
    else if (days > 1) day = LoadText(273, {{"|1", std::to_string(days)}});

    // Zero hours are left out only when there are no days either; after a day they get their own
    // text.
    std::string hour;
    if (days == 0 && hours == 0) hour.clear();
    else if (hours == 0) hour = LoadText(274);
    else if (hours == 1) hour = LoadText(275);
    else hour = LoadText(276, {{"|1", std::to_string(hours)}});

    // The minutes part is looked up in every case, so an up time below one minute still uses text
    // 277.
    std::string minute;
    if (mins == 0) minute = LoadText(277);
    else if (mins == 1) minute = LoadText(278);
    else minute = LoadText(279, {{"|1", std::to_string(mins)}});

    return day + hour + minute;
}

}  // namespace nimbrel
