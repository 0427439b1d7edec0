// How the command shows the records: the same words the console's grids use.
#pragma once

#include <cstdint>
#include <string>

#include "netmgt/connection_requests.h"
#include "netmgt/jukebox_info.h"
#include "netmgt/volume_description.h"
#include "netmgt/volume_records.h"

namespace nimbrel::cli {

using nimbrel::DeviceTypeText;
bool IsDosOrVirtual(const VolumeRecord& volume);
using nimbrel::VolumeDescription;
// "copying", "held" or "".
std::string MirrorplexState(const VolumeRecord& volume);

std::string ConnectionTypeText(std::int16_t type);    // NW, MS, UK
std::string ConnectionStatusText(std::int16_t status);  // Super, User, UK
// "2026-01-05 08:00:00" from the login time words.
std::string LoginTimeText(const ConnectionRecord& record);

std::string JukeboxModel(const JukeboxRecord& record);
std::string JukeboxConfiguration(const JukeboxRecord& record);

// Text up to the first zero character (all of it without one).
std::string CutAtZero(const std::string& field);
// Text of a fixed wire field without its zero and trailing blanks.
std::string Clean(const std::string& field);
std::string Hex(std::uint32_t value);

}  // namespace nimbrel::cli
