// What every request routine of the catalogue shares: picking the server's
// protocol handle, the trace module name, instruction records and the text
// fields of replies.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/bytes.h"

namespace nimbrel {

constexpr const char* kNetWFunc = "NetWFunc";

// Not-open value of the requests with a numeric status.
constexpr std::int16_t kNotOpen = 66;
// Read-back check failed (rename, dismount).
constexpr std::int16_t kCheckFailed = 100;

// Sets CurrentHandle to the server's ProtocolHandle and returns it; 0 means
// the protocol file is closed and the request returns its not-open value
// without a trace entry. An index outside the table counts as closed.
std::int16_t SelectServer(std::int16_t index);

// An instruction record of `size` zero bytes with the command word at 0 and
// the 16-bit sub-function at 4.
Bytes Instruction(std::size_t size, std::uint32_t command, std::uint16_t subFunction = 0);

// A text put into a fixed field through the wire code page, zero-padded, cut
// at the width (then without a terminating zero).
void PutText(std::span<std::uint8_t> record, std::size_t offset, std::size_t width, const std::string& text);

// Text fields of replies, three ways (bytes beyond the reply read as zero):
// cut before the first zero byte; a field without a zero gives "".
std::string TextCutAtZero(std::span<const std::uint8_t> reply, std::size_t offset, std::size_t width);
// cut after the first zero byte (the zero character stays); no zero gives "".
std::string TextKeepZero(std::span<const std::uint8_t> reply, std::size_t offset, std::size_t width);
// all `width` bytes converted, zero bytes becoming zero characters.
std::string TextWhole(std::span<const std::uint8_t> reply, std::size_t offset, std::size_t width);

}  // namespace nimbrel
