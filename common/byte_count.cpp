/*
 * Multiplies disk sizes out in 128 bits and writes them as plain digits, comma groups or a rounded
 * binary unit. ByteDigits does the decimal conversion for the other two, since the standard
 * streams and printf have no format for this type.
 */
#include "common/byte_count.h"

#include <cstdio>
#include <iterator>

namespace nimbrel {

namespace {

constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"};
constexpr long double kStep = 1024.0L;

std::string Fixed(long double value, const char* unit) {
    // Three figures at most before the unit: 15.3, 99.9, then 100, 512, 1023.
    const bool oneDecimal = value < 99.95L;
    char text[64];
    std::snprintf(text, sizeof text, oneDecimal ? "%.1Lf %s" : "%.0Lf %s", value, unit);
    return text;
}

}  // namespace

ByteCount ClusterBytes(std::uint32_t clusters, std::uint32_t sectorsPerCluster, std::uint32_t bytesPerSector) {
    // Widening the first factor makes both products 128-bit; plain 32-bit factors would wrap.
    return ByteCount{clusters} * sectorsPerCluster * bytesPerSector;
}

std::string ByteDigits(ByteCount bytes) {
    std::string reversed;
    // The body runs once even for zero, which gives "0" rather than an empty string.
    do {
        reversed += static_cast<char>('0' + static_cast<int>(bytes % 10));
        bytes /= 10;
    } while (bytes != 0);
    return {reversed.rbegin(), reversed.rend()};
}

std::string GroupedBytes(ByteCount bytes) {
    const std::string digits = ByteDigits(bytes);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where a multiple of three digits remains: "16384" gets one at i = 2,
        // with three left.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string HumanBytes(ByteCount bytes) {
    if (bytes < 1024) return ByteDigits(bytes) + " " + kUnits[0];
    long double value = static_cast<long double>(bytes);
    std::size_t unit = 0;
    // The unit check stops at YiB, so larger counts just show a bigger number.
    while (value >= kStep && unit + 1 < std::size(kUnits)) {
        value /= kStep;
        ++unit;
    }
    // 1023.96 KiB would round to "1024 KiB": that is 1.0 MiB.
    if (value >= kStep - 0.5L && unit + 1 < std::size(kUnits)) {
        value /= kStep;
        ++unit;
    }
    return Fixed(value, kUnits[unit]);
}

}  // namespace nimbrel
