/*
 * Turns record fields, flag bits and codes into display text, each function working from its
 * argument alone. Text fields pass through one shared cut at the first zero character.
 */
#include "cli/describe.h"

#include <cstdio>

#include "netmgt/jukebox_description.h"

namespace nimbrel::cli {

namespace {

constexpr std::int16_t kFlagCopying = 0x40;
constexpr std::int16_t kFlagHeld = 0x20;

}  // namespace

std::string CutAtZero(const std::string& field) { return field.substr(0, field.find('\0')); }

std::string Clean(const std::string& field) {
    // Cutting comes first, so blanks before the zero become trailing ones: "AB  \0x" gives "AB".
    std::string text = CutAtZero(field);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

bool IsDosOrVirtual(const VolumeRecord& volume) {
    std::string type = DeviceTypeText(volume.DeviceType);
    return type == "DOS" || type == "Virtual";
}

std::string MirrorplexState(const VolumeRecord& volume) {
    // Copying wins when both bits are set: 0x60 gives "copying", not "held".
    if ((volume.VolumeFlags & kFlagCopying) != 0) return "copying";
    if ((volume.VolumeFlags & kFlagHeld) != 0) return "held";
    return "";
}

std::string ConnectionTypeText(std::int16_t type) {
    return type == 0 ? "NW" : type == 1 ? "MS" : "UK";
}

std::string ConnectionStatusText(std::int16_t status) {
    return status == 1 ? "Super" : status == 2 ? "User" : "UK";
}

std::string LoginTimeText(const ConnectionRecord& r) {
    const auto& t = r.LoginTime;
    char text[64];
    // The words run upward from the second in t[1] to the year in t[6], hence the reversed
    // arguments.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t[6] < 100 ? t[6] + 1900 : t[6], t[5], t[4],
                  t[3], t[2], t[1]);
    return text;
}

std::string JukeboxModel(const JukeboxRecord& r) {
    return CutAtZero(r.IdentificationB) + "-" + CutAtZero(r.IdentificationA);
}

// The qualifier picks the outer namespace's function; unqualified, the name would also find this
// wrapper.
std::string JukeboxConfiguration(const JukeboxRecord& r) { return nimbrel::JukeboxConfiguration(r); }

}  // namespace nimbrel::cli
