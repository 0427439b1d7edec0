/*
 * Reads the server's mounted volumes, finds one by what the user typed, and turns a record into
 * JSON. A lookup fetches the list afresh through ReadVolumes, compares names in the form
 * VolumeName gives, and throws NotFound when nothing fits.
 */
#include "cli/volume_list.h"

#include <algorithm>
#include <cctype>

#include "cli/cli_error.h"
#include "cli/describe.h"
#include "cli/interrupt.h"
#include "netmgt/server_requests.h"
#include "netmgt/volume_list.h"
#include "netmgt/volume_requests.h"

namespace nimbrel::cli {

namespace {

// The unsigned char parameter matters: toupper is undefined for the negative values a plain char
// can hold.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

}  // namespace

std::vector<VolumeRecord> ReadVolumes(std::int16_t index) {
    auto volumes = ReadMountedVolumes(index, LastServerInformation.MountedVolumes);
    // Checked after the walk, so an interruption raised here discards the list instead of
    // returning it.
    CheckInterrupted();
    return volumes;
}

std::string VolumeName(const VolumeRecord& volume) {
    std::string name = VolumeNameText(volume);
    while (!name.empty() && name.back() == ':') name.pop_back();
    return name;
}

VolumeRecord FindVolume(std::int16_t index, const std::string& nameOrNumber) {
    std::string wanted = Upper(nameOrNumber);
    while (!wanted.empty() && wanted.back() == ':') wanted.pop_back();
    auto volumes = ReadVolumes(index);
    for (const auto& v : volumes)
        if (Upper(VolumeName(v)) == wanted) return v;
    // Names were tried first, so a volume named "3" wins over volume number 3. Numbers are
    // compared as text: "03" does not find volume 3.
    if (!wanted.empty() && std::all_of(wanted.begin(), wanted.end(), [](unsigned char c) { return std::isdigit(c); }))
        for (const auto& v : volumes)
            if (std::to_string(v.VolumeNumber) == wanted) return v;
    throw NotFound("no mounted volume '" + nameOrNumber + "' on this server (see nimbrel volumes)");
}

Json VolumeJson(const VolumeRecord& v, const std::string& path) {
    Json j = Json::Object();
    j.Set("number", v.VolumeNumber);
    j.Set("name", VolumeName(v));
    j.Set("type", DeviceTypeText(v.DeviceType));
    j.Set("deviceType", v.DeviceType);
    j.Set("description", Clean(VolumeDescription(v, path)));
    // Depends on the exact text "DOS" from DeviceTypeText; rewording it there would empty this
    // field.
    j.Set("path", DeviceTypeText(v.DeviceType) == "DOS" ? Json(path) : Json());
    j.Set("unit", v.Unit);
    j.Set("master", v.DriveRole == 1);
    j.Set("masterUnit", v.MasterUnit);
    j.Set("flags", v.VolumeFlags);
    // Shelf decides for both fields: below 1 they stay empty, otherwise JukeboxIndex 0 shows as
    // jukebox 1.
    j.Set("jukebox", v.Shelf >= 1 ? Json(v.JukeboxIndex + 1) : Json());
    j.Set("shelf", v.Shelf >= 1 ? Json(v.Shelf) : Json());
    j.Set("busy", v.VolumeAux);
    std::string mirror = MirrorplexState(v);
    j.Set("mirrorplex", mirror.empty() ? Json() : Json(mirror));
    j.Set("copyProgress", mirror == "copying" ? Json(v.CopyProgress) : Json());
    return j;
}

}  // namespace nimbrel::cli
