// The process's table of known servers; every request names its server by
// an index into it (1-based: entry 0 is never used).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel {

constexpr std::int16_t kVersionUnknown = 10000;
constexpr std::int16_t kProtocolNcp = 1;
constexpr std::int16_t kProtocolSmb = 2;

struct ServerStructureElement {
    std::string ServerName;
    std::int16_t Version = 0;
    std::int32_t ConnectionHandle = 0;
    std::string UserName;
    std::string Password;  // kept in memory only
    std::int16_t ProtocolHandle = 0;
    std::int16_t Protocol = 0;
    std::int16_t Status = 0;
    std::string ConnectionPath;
    std::int16_t ProtocolFlags = 0;
    std::int16_t MaxVolumesCopy = 0;  // second copy of a server-information word; nothing reads it
    std::int16_t Protected = 0;
};

struct ConnectedServerRecord {
    std::string ServerName;
    std::string UserName;  // 48 characters, filled with blanks
    std::int16_t ProtocolHandle = 0;
};

// Module state of NetWFunc that belongs to the table.
extern std::vector<ServerStructureElement> ServerStructure;  // [0] unused
extern std::int16_t ServerCount;
extern std::int16_t CurrentHandle;
extern std::vector<ConnectedServerRecord> ConnectedServers;  // [0] unused
extern std::int16_t ConnectedServerCount;

std::int16_t NetMgt_Init_ServerStructureElement(std::int16_t index, const std::string& name,
                                                std::int16_t protocol, bool grow);
void NetMgt_RecordCurrentConnectedServers();

// Tests only: an empty table.
void ResetServerTableForTests();

}  // namespace nimbrel
