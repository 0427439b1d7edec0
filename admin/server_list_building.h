// Building the server table: from the saved status list of the settings
// file, or from a search result keeping the servers that were logged in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel::admin {

inline constexpr const char* kSectionServersStatus = "MAVREN Servers Status";

// Reads count entries "Server1".. of the saved list into ServerStructure and
// deletes the section before any login; restored = the number of records
// made (0 when an entry names a protocol other than 1 or 2). Logged-in
// entries are connected again.
void RestoreServerStatus(std::int16_t count, std::int16_t& restored);

// Rebuilds ServerStructure from a search (names and protocols 1-based);
// servers recorded as connected keep their login. Both lists are erased.
void NetMgt_RefreshServerStructure_Admin(std::int16_t count, std::vector<std::string>& names,
                                         std::vector<std::int16_t>& protocols);

}  // namespace nimbrel::admin
