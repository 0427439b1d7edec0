// Requests about the connections of a server: a connection's record,
// disconnecting it, sending it a message.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace nimbrel {

struct ConnectionRecord {
    std::int32_t ConnectionNumber = 0;
    std::int16_t ConnectionFlags = 0;
    std::int16_t ConnectionStatus = 0;  // 0 none, 1 supervisor, 2 user
    std::int16_t ConnectionType = 0;    // 0 NetWare, 1 Microsoft networking
    std::string UserName;               // 48 characters, not cut
    std::string NetworkAddress;         // 32 characters, not cut
    // [1] seconds, [2] minutes, [3] hours, [4] day, [5] month, [6] year; [0] unused
    std::array<std::int16_t, 7> LoginTime{};
    std::int32_t ConnectionData = 0;
};

constexpr std::size_t kConnectionRecordSize = 116;
// The part of the reply the record is filled from (the rest is not used).
constexpr std::size_t kConnectionRecordUsed = 108;

void DecodeConnectionRecord(std::span<const std::uint8_t> reply, ConnectionRecord& record);

std::int16_t NetMgtGetConnectionInfo(std::int16_t index, std::int16_t connectionNumber, ConnectionRecord& record);
std::int16_t NetMgtDisconnectConnID(std::int16_t index, std::int16_t& connectionNumber);
// The message goes as its first 80 bytes, zero-padded when shorter.
std::int16_t NetMgtSendMessage(std::int16_t index, std::int16_t& connectionNumber, const std::string& message);

}  // namespace nimbrel
