// Counting and describing the jukeboxes (disc changers) of a server.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace nimbrel {

constexpr std::uint32_t kJukeboxCountCode = 0xB7DE;  // instruction "get number of jukeboxes"
constexpr std::uint32_t kJukeboxCountReply = 0x2800;
constexpr std::uint32_t kJukeboxInfoCode = 0xA3DE;
constexpr std::size_t kJukeboxCountRequestSize = 6;
constexpr std::size_t kJukeboxCountReplySize = 4;
constexpr std::size_t kJukeboxInfoRequestSize = 10;
constexpr std::size_t kJukeboxRecordSize = 296;
constexpr std::size_t kJukeboxDriveSlots = 8;

struct JukeboxRecord {
    std::int32_t SerialCheck = 0;     // -1: no serial id to show
    std::string IdentificationA;      // 16 bytes, converted, not cut
    std::string IdentificationB;      // 16 bytes, converted, not cut
    std::int16_t DriveCount = 0;
    std::int16_t ShelfCount = 0;
    std::int32_t ChangerKind = 0;     // top byte 0x80 board, 0x40 serial, 0x20 LUN; bit 1 shown apart
    std::array<std::int16_t, kJukeboxDriveSlots> DriveTableA{};  // SCSI board per drive, from drive 0
    std::array<std::int16_t, kJukeboxDriveSlots> DriveTableB{};  // SCSI id
    std::array<std::int16_t, kJukeboxDriveSlots> DriveTableC{};  // LUN
    std::array<std::int16_t, 7> ChangerAddress{};  // 14 bytes; the first three are read by ChangerKind
};

// Drives that the record's tables can describe: DriveCount clamped to 0..8,
// since the count comes from the server and the tables have eight slots.
std::size_t JukeboxDrivesInTable(const JukeboxRecord& record);

std::array<std::uint8_t, kJukeboxCountRequestSize> EncodeJukeboxCountRequest();
std::int16_t DecodeJukeboxCount(std::span<const std::uint8_t> reply);
std::array<std::uint8_t, kJukeboxInfoRequestSize> EncodeJukeboxInfoRequest(std::int32_t jukebox);
JukeboxRecord DecodeJukeboxRecord(std::span<const std::uint8_t> reply);

// Low 16 bits of the server's count (65535 reads as -1, "cannot query");
// 0 when the protocol file is closed.
std::int16_t NetMgtGetNumOfJukeboxes(std::int16_t index);
// Jukebox numbers count from 1. 0, or 66 when closed.
std::int16_t NetMgtGetJukeboxInfo(std::int16_t index, std::int16_t jukebox, JukeboxRecord& record);

}  // namespace nimbrel
