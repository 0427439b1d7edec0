// Little-endian field access for the fixed-layout wire records.
// Every access is bounds-checked: a field outside the buffer reads as zero and
// a write outside it is dropped, so a short reply can never overrun a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nimbrel {

using Bytes = std::vector<std::uint8_t>;

inline void PutU8(std::span<std::uint8_t> b, std::size_t off, std::uint8_t v) {
    if (off < b.size()) b[off] = v;
}
inline void PutU16(std::span<std::uint8_t> b, std::size_t off, std::uint16_t v) {
    PutU8(b, off, static_cast<std::uint8_t>(v));
    PutU8(b, off + 1, static_cast<std::uint8_t>(v >> 8));
}
inline void PutU32(std::span<std::uint8_t> b, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) PutU8(b, off + i, static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void PutI16(std::span<std::uint8_t> b, std::size_t off, std::int16_t v) {
    PutU16(b, off, static_cast<std::uint16_t>(v));
}
inline void PutI32(std::span<std::uint8_t> b, std::size_t off, std::int32_t v) {
    PutU32(b, off, static_cast<std::uint32_t>(v));
}
// Raw bytes copied into [off, off + n); the rest of the destination stays as it was.
inline void PutRaw(std::span<std::uint8_t> b, std::size_t off, std::span<const std::uint8_t> src) {
    for (std::size_t i = 0; i < src.size(); ++i) PutU8(b, off + i, src[i]);
}

inline std::uint8_t GetU8(std::span<const std::uint8_t> b, std::size_t off) {
    return off < b.size() ? b[off] : 0;
}
inline std::uint16_t GetU16(std::span<const std::uint8_t> b, std::size_t off) {
    return static_cast<std::uint16_t>(GetU8(b, off) | (GetU8(b, off + 1) << 8));
}
inline std::uint32_t GetU32(std::span<const std::uint8_t> b, std::size_t off) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | GetU8(b, off + i);
    return v;
}
inline std::int16_t GetI16(std::span<const std::uint8_t> b, std::size_t off) {
    return static_cast<std::int16_t>(GetU16(b, off));
}
inline std::int32_t GetI32(std::span<const std::uint8_t> b, std::size_t off) {
    return static_cast<std::int32_t>(GetU32(b, off));
}
// n bytes from off; bytes beyond the buffer read as zero.
inline Bytes GetRaw(std::span<const std::uint8_t> b, std::size_t off, std::size_t n) {
    Bytes out(n, 0);
    for (std::size_t i = 0; i < n; ++i) out[i] = GetU8(b, off + i);
    return out;
}

}  // namespace nimbrel
