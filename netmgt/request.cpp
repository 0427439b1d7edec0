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
    if (offset >= record.size()) return;
    width = std::min(width, record.size() - offset);
    auto field = record.subspan(offset, width);
    // Bytes below 0x80 go out as they are, one a character: copied whole
    // instead of character by character.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        const std::size_t n = std::min(text.size(), field.size());
        std::copy_n(text.begin(), n, field.begin());
        std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), 0);
        return;
    }
    TextToBytes(field, text);
}

namespace {

// The part of a field that lies inside the reply, read in place; what the
// field has past the reply's end reads as zeros.
std::span<const std::uint8_t> Present(std::span<const std::uint8_t> reply, std::size_t offset, std::size_t width) {
    if (offset >= reply.size()) return {};
    return reply.subspan(offset, std::min(width, reply.size() - offset));
}

}  // namespace

std::string TextCutAtZero(std::span<const std::uint8_t> reply, std::size_t offset, std::size_t width) {
    const auto f = Present(reply, offset, width);
    const auto zero = std::find(f.begin(), f.end(), 0);
    // A field that ends past the reply finds its zero there.
    if (zero == f.end() && f.size() == width) return {};
    return FromWireBytes(f.first(static_cast<std::size_t>(zero - f.begin())));
}

std::string TextKeepZero(std::span<const std::uint8_t> reply, std::size_t offset, std::size_t width) {
    const auto f = Present(reply, offset, width);
    const auto zero = std::find(f.begin(), f.end(), 0);
    if (zero != f.end()) return FromWireBytes(f.first(static_cast<std::size_t>(zero - f.begin()) + 1));
    if (f.size() == width) return {};
    std::string text = FromWireBytes(f);
    text.push_back('\0');
    return text;
}

std::string TextWhole(std::span<const std::uint8_t> reply, std::size_t offset, std::size_t width) {
    const auto f = Present(reply, offset, width);
    std::string text = FromWireBytes(f);
    text.append(width - f.size(), '\0');
    return text;
}

}  // namespace nimbrel
