// Human units and exact digits of byte counts: where a unit ends, where the
// decimal goes, and counts past 64 bits.
#include "common/byte_count.h"

#include <gtest/gtest.h>

namespace nimbrel {
namespace {

constexpr ByteCount kOne = 1;

TEST(ByteCountTest, HumanUnitsRoundAtTheUnitEdges) {
    const struct {
        ByteCount bytes;
        const char* human;
    } cases[] = {
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {102348, "99.9 KiB"},            // 99.949 KiB
        {102350, "100 KiB"},             // 99.951 KiB: no ".0" after three figures
        {1047961, "1023 KiB"},           // 1023.399 KiB
        {1048575, "1.0 MiB"},            // 1023.999 KiB rounds into the next unit
        {50 * (kOne << 20), "50.0 MiB"},
        {kOne << 64, "16.0 EiB"},        // one past the largest 64-bit count
        {kOne << 80, "1.0 YiB"},
        {kOne << 90, "1024 YiB"},        // no unit beyond
    };
    for (const auto& c : cases) EXPECT_EQ(HumanBytes(c.bytes), c.human) << ByteDigits(c.bytes);
}

TEST(ByteCountTest, ExactDigitsGroupedByThrees) {
    const struct {
        ByteCount bytes;
        const char* digits;
        const char* grouped;
    } cases[] = {
        {0, "0", "0"},
        {999, "999", "999"},
        {1000, "1000", "1,000"},
        {8192000000u, "8192000000", "8,192,000,000"},
        {kOne << 64, "18446744073709551616", "18,446,744,073,709,551,616"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ByteDigits(c.bytes), c.digits);
        EXPECT_EQ(GroupedBytes(c.bytes), c.grouped);
    }
}

}  // namespace
}  // namespace nimbrel
