// The disc-swapping test of a jukebox: the jukebox test command 0xF800.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace nimbrel {

constexpr std::uint32_t kJukeboxTestCode = 0xF800;
constexpr std::uint16_t kJukeboxTestStart = 0;
constexpr std::uint16_t kJukeboxTestStatus = 1;
constexpr std::uint16_t kJukeboxTestStop = 2;
constexpr std::size_t kJukeboxTestRequestSize = 16;
constexpr std::size_t kJukeboxTestStartReplySize = 60;
constexpr std::size_t kJukeboxTestStatusReplySize = 20;

std::array<std::uint8_t, kJukeboxTestRequestSize> EncodeJukeboxTest(std::uint16_t subFunction,
                                                                   std::int32_t jukebox);

// The output path of the start reply: the 48-byte text at offset 4 cut at
// its zero, its first ":" turned into "\" (VOL:DIR becomes VOL\DIR).
std::string DecodeJukeboxTestPath(std::span<const std::uint8_t> reply);

struct JukeboxTestStatus {
    std::int32_t Result = 0;
    std::int32_t Position = 0;  // word at offset 4, plus 1
    std::int32_t Second = 0;    // word at offset 8, unchanged
};
JukeboxTestStatus DecodeJukeboxTestStatus(std::span<const std::uint8_t> reply);

// The words of a refused start: the title, and the reason by the start's status.
struct SwapTestRefusalWords {
    std::string title;           // "Cannot start jukebox swap test."
    std::string jukeboxError;    // -1
    std::string mountError;      // -2
    std::string usersConnected;  // -3
    std::string notStarted;      // any other status
};
// What nimbrel prints, whatever the bank.
const SwapTestRefusalWords& EnglishSwapTestRefusalWords();
// Why a start answered `status` was refused, in the words given.
const std::string& SwapTestRefusal(std::int32_t status,
                                   const SwapTestRefusalWords& words = EnglishSwapTestRefusalWords());

// Results: the reply's first word, or 66 when the protocol file is closed.
std::int32_t NetMgtTestJBStart(std::int16_t index, std::int32_t jukebox, std::string& path);
std::int32_t NetMgtTestJBGetStatus(std::int16_t index, std::int32_t jukebox, std::int32_t& position,
                                   std::int32_t& second);
std::int32_t NetMgtTestJBStop(std::int16_t index, std::int32_t jukebox);

}  // namespace nimbrel
