// Rescanning a jukebox's shelves: the shelf-scan command 0xE400.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace nimbrel {

constexpr std::uint32_t kShelfScanCode = 0xE400;
constexpr std::uint32_t kScanStatusReply = 0xEC00;
constexpr std::uint16_t kShelfScanStart = 0;
constexpr std::uint16_t kShelfScanStatus = 2;
constexpr std::uint16_t kShelfScanAbort = 3;
constexpr std::size_t kShelfScanRequestSize = 20;
constexpr std::size_t kShelfScanReplySize = 12;
constexpr std::size_t kScanStatusReplySize = 168;
constexpr std::size_t kScanStatusShelves = 160;  // one status byte per shelf

using ShelfScanRecord = std::array<std::uint8_t, kShelfScanRequestSize>;
using ShelfStatusBytes = std::array<std::uint8_t, kScanStatusShelves>;

ShelfScanRecord EncodeShelfScan(std::uint16_t subFunction, std::int32_t jukebox, std::int16_t firstShelf,
                                std::int16_t lastShelf);
// Copies reply bytes 0..159 into shelves; returns the word at offset 160.
std::int32_t DecodeScanStatus(std::span<const std::uint8_t> reply, ShelfStatusBytes& shelves);

// Results below: 66 when the protocol file is closed.
std::int16_t NetMgtScanShelves(std::int16_t index, std::int16_t jukebox, std::int16_t firstShelf,
                               std::int16_t lastShelf);
std::int16_t NetMgtAbortScan(std::int16_t index, std::int32_t& jukebox);
std::int32_t NetMgtGetCurrentScanStatus(std::int16_t index, std::int32_t jukebox, std::int16_t firstShelf,
                                        std::int16_t lastShelf, ShelfStatusBytes& shelves);

}  // namespace nimbrel
