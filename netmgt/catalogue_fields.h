// Small pieces shared by the jukebox and object-database requests: picking
// the server's handle, and the text fields of the fixed records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/helpers.h"
#include "netmgt/server_table.h"

namespace nimbrel::catalogue {

// CurrentHandle = the server's ProtocolHandle; 0 means closed. An index
// outside the table counts as closed rather than reading past it.
inline std::int16_t BeginRequest(std::int16_t index) {
    CurrentHandle = 0;
    if (index >= 1 && static_cast<std::size_t>(index) < ServerStructure.size()) {
        CurrentHandle = ServerStructure[static_cast<std::size_t>(index)].ProtocolHandle;
    }
    return CurrentHandle;
}

// Text through the wire code page into [off, off + width), zero-padded; a
// longer text is cut to the width and then carries no zero.
inline void PutText(std::span<std::uint8_t> record, std::size_t off, std::size_t width,
                    const std::string& text) {
    if (off >= record.size()) return;
    TextToBytes(record.subspan(off, std::min(width, record.size() - off)), text);
}

// Bytes of a reply field, converted, all of them (zeros stay).
inline std::string FieldText(std::span<const std::uint8_t> reply, std::size_t off, std::size_t width) {
    if (off >= reply.size()) return {};
    return BytesToText(reply.subspan(off, std::min(width, reply.size() - off)));
}

// Cut before the first zero; a field with no zero gives an empty text.
inline std::string FieldTextCut(std::span<const std::uint8_t> reply, std::size_t off, std::size_t width) {
    return TextBeforeZero(FieldText(reply, off, width));
}

// Cut after the first zero, keeping it; a field with no zero gives an empty text.
inline std::string FieldTextKeepZero(std::span<const std::uint8_t> reply, std::size_t off,
                                     std::size_t width) {
    return TextThroughZero(FieldText(reply, off, width));
}

std::string TrimTrailingBlanks(const std::string& text);
// A fixed-length text entry: cut to `characters` characters or filled with blanks.
std::string FixedText(const std::string& text, std::size_t characters);

}  // namespace nimbrel::catalogue
