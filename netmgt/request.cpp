/*
 * Picks the server handle for a request and moves text between strings and the fixed fields of
 * records and replies. A request calls SelectServer first, fills its record, and decodes the reply
 * with one of the three text readers, which differ only in how they treat zero bytes.
 */
#include "netmgt/request.h"

#include <algorithm>

#include "common/codepage.h"
#include "common/helpers.h"
#include "netmgt/server_table.h"

namespace nimbrel {

// Index 0 is refused even though the table has such an element: with 9 elements, 1..8 are usable.
// A refused index also sets CurrentHandle to 0, so no earlier server's handle lingers.
std::int16_t SelectServer(std::int16_t index) {
    bool inTable = index >= 1 && static_cast<std::size_t>(index) < ServerStructure.size();
    CurrentHandle = inTable ? ServerStructure[static_cast<std::size_t>(index)].ProtocolHandle : 0;
    return CurrentHandle;
}

// size must cover the six header bytes written here, four for the command and two for the
// sub-function.
Bytes Instruction(std::size_t size, std::uint32_t command, std::uint16_t subFunction) {
    Bytes record(size, 0);
    PutU32(record, 0, command);
    PutU16(record, 4, subFunction);
    return record;
}

void PutText(std::span<std::uint8_t> record, std::size_t offset, std::size_t width, const std::string& text) {
    // Must precede the subtraction below, which would wrap for an offset beyond the end. A width
    // of 48 at offset 14 in a 46-byte record shrinks to 32.
    if (offset >= record.size()) return;
    width = std::min(width, record.size() - offset);
    TextToBytes(record.subspan(offset, width), text);
}

namespace {

Bytes Field(std::span<const std::uint8_t> reply, std::size_t offset, std::size_t width) {
    return GetRaw(reply, offset, width);
}

}  // namespace

std::string TextCutAtZero(std::span<const std::uint8_t> reply, std::size_t offset, std::size_t width) {
    Bytes f = Field(reply, offset, width);
    auto zero = std::find(f.begin(), f.end(), 0);
    if (zero == f.end()) return {};
    return FromWireBytes(std::span<const std::uint8_t>(f.data(), static_cast<std::size_t>(zero - f.begin())));
}

std::string TextKeepZero(std::span<const std::uint8_t> reply, std::size_t offset, std::size_t width) {
    Bytes f = Field(reply, offset, width);
    auto zero = std::find(f.begin(), f.end(), 0);
    if (zero == f.end()) return {};
    // The + 1 takes the zero along: 41 42 00 43 gives three characters here and two in
    // TextCutAtZero.
    return FromWireBytes(std::span<const std::uint8_t>(f.data(), static_cast<std::size_t>(zero - f.begin()) + 1));
}

std::string TextWhole(std::span<const std::uint8_t> reply, std::size_t offset, std::size_t width) {
    Bytes f = Field(reply, offset, width);
    return FromWireBytes(f);
}

}  // namespace nimbrel
