// Server discovery: the two searches that write the saved lists of the
// settings file, and the merge of those lists into one list of servers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel {

constexpr int kMaxFoundServers = 50;
constexpr const char* kSectionNcpServers = "NCP SERVERS";
constexpr const char* kSectionSmbServers = "SMB SERVERS";
constexpr const char* kBinderyProgId = "OLE16NWC.OLE16NWBinderyCalls";

// names and protocols come back sized 1..50 (index 0 unused); search may be
// turned on when nothing is saved. Returns the number of servers.
std::int16_t NetMgtFindCDServers(std::vector<std::string>& names, std::vector<std::int16_t>& protocols,
                                 std::int16_t& search);

// 0 when the walk could start; above 0 when the network could not be opened at all.
std::int16_t NetMgt_FindAll_SMB_CDServers_InTheNetwork();
void NetMgt_FindAll_NCP_CDServers_InTheNetwork();

}  // namespace nimbrel
