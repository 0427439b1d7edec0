// The server's mounted volumes as the console walks them, and finding one
// by the name or number a user typed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/json.h"
#include "netmgt/volume_records.h"

namespace nimbrel::cli {

// The mounted volumes the server counted at the login, page after page
// (netmgt's walk); Ctrl-C during the walk raises the interruption.
std::vector<VolumeRecord> ReadVolumes(std::int16_t index);

// The volume's name without the closing colon.
std::string VolumeName(const VolumeRecord& volume);

// By name (any case, with or without a colon), else by number; a refusal
// naming the server when there is no such mounted volume.
VolumeRecord FindVolume(std::int16_t index, const std::string& nameOrNumber);

// One volume as the documents show it; path only for DOS volumes.
Json VolumeJson(const VolumeRecord& volume, const std::string& path);

}  // namespace nimbrel::cli
