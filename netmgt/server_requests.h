// Requests about the server itself: information, counters, status lines,
// the console's announcement and the last error.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "netmgt/server_table.h"

namespace nimbrel {

// The last server information read; one record per process.
struct ServerInformation {
    std::string Name;
    std::string NetWareName;
    std::string NetWareSecurityServer;
    std::string MicrosoftName;
    std::string Domain;
    std::string MicrosoftSecurityServer;
    std::string IPXAddress;
    std::string TCPIPAddress;
    std::string Mask;
    std::string Router;
    std::int16_t Features = 0;  // bit value 1: jukebox support
    std::int16_t Version = 0;   // 4100 = 4.10
    std::int16_t Reserved1 = 0;
    std::int16_t Protocols = 0;  // 1 NetWare, 2 Microsoft networking, 16 Web
    std::int16_t MaxVolumes = 0;
    std::int16_t MaxUsers = 0;
    std::int16_t ConnectedUsers = 0;
    std::int16_t MountedVolumes = 0;
    std::string Reserved2;  // 10 characters, not cut
    std::string Reserved3;  // 32 characters, not cut
    std::int32_t UpTime = 0;  // milliseconds
    std::int32_t CacheSize = 0;
    std::int32_t CacheReads = 0;
    std::int32_t CacheHits = 0;
    std::int32_t Reserved4 = 0;
    std::int32_t Reserved5 = 0;
};

extern ServerInformation LastServerInformation;

constexpr std::uint32_t kCodeServerInformation = 0x0400;
constexpr std::uint32_t kCodeTcpIpInformation = 0x3800;
constexpr std::size_t kServerInformationSize = 194;
constexpr std::size_t kTcpIpInformationSize = 400;
constexpr std::size_t kStatusLineSize = 482;

// Replies of 0x0400 and 0x3800 into the record (the second only touches
// its seven fields).
void DecodeServerInformation(std::span<const std::uint8_t> reply, ServerInformation& info);
void DecodeTcpIpInformation(std::span<const std::uint8_t> reply, ServerInformation& info);

// Reads into LastServerInformation with the handle the caller passes.
// -1 when index >= 1 (and the table record gets the protocol flags), 0 when
// index < 1; 66 when the handle is 0.
std::int16_t NetMgtGetServerInfo(std::int16_t index, std::int16_t protocolHandle,
                                 const ServerStructureElement* unused = nullptr);
std::int16_t NetMgtGetServerExtendedInfo(std::int16_t index, std::string& info);
std::int32_t NetMgtGetServerEditCount(std::int16_t index);  // 0 when not open
std::int16_t NetMgtSetServerEditCount(std::int16_t index, std::int32_t count);
std::int32_t NetMgtGetServerEventCount(std::int16_t index);  // 0 when not open
std::int16_t NetMgtGetStatusLine(std::int16_t index, std::string& text);
std::int16_t NetMgtRemoteConsole(std::int16_t index, std::int32_t& connectionNumber, std::int16_t& state);
std::int32_t NetMgtGetLastError(std::int16_t index);

}  // namespace nimbrel
