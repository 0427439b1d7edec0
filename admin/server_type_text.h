// The "Server Type" column: version and protocols of a logged-in server.
#pragma once

#include <cstdint>
#include <string>

namespace nimbrel::admin {

// "4.10c" for 4103, "4.00" for 4000.
std::string VersionText(std::int16_t version);
// "  ncp, smb, web" for the flags that are set (bits 1, 2, 16).
std::string ProtocolListText(std::int16_t flags);
// Copies the server information last read into ServerInfoTable[index] and
// composes its ServerTypeText from it and the record's ProtocolFlags.
void SetServerTypeText(std::int16_t index);

}  // namespace nimbrel::admin
