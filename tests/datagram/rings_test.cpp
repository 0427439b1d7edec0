/*
 * Exercises the fixed-size datagram queue: how many entries it holds, their order, reuse of its
 * places after wrapping, and the largest datagram it takes.
 */
#include "datagram/rings.h"

#include <gtest/gtest.h>

namespace dg = nimbrel::datagram;
using nimbrel::Bytes;

namespace {
Bytes Numbered(std::uint8_t n, std::size_t size = 14) { return Bytes(size, n); }
}  // namespace

TEST(DatagramRing, HoldsNineteenOfTwentyInOrder) {
    dg::DatagramRing ring;
    int kept = 0;
    // The twentieth datagram is refused and must not overwrite an earlier one, as the loop below
    // confirms.
    for (std::uint8_t i = 0; i < 20; ++i) kept += dg::QueueDatagram(ring, Numbered(i)) ? 1 : 0;
    EXPECT_EQ(kept, 19);
    EXPECT_EQ(ring.Count(), 19);
    Bytes d;
    for (std::uint8_t i = 0; i < 19; ++i) {
        ASSERT_TRUE(dg::TakeDatagram(ring, d));
        EXPECT_EQ(d, Numbered(i)) << "entry " << int(i);
    }
    EXPECT_FALSE(dg::TakeDatagram(ring, d));
}

TEST(DatagramRing, KeepsWorkingAcrossTheWrap) {
    dg::DatagramRing ring;
    Bytes d;
    // Walk the positions round the ring several times with a few entries in it.
    for (int round = 0; round < 50; ++round) {
        // Lengths grow from 12 to 61 over the rounds, so a reused place that kept its old length
        // would show up.
        ASSERT_TRUE(ring.Queue(Numbered(static_cast<std::uint8_t>(round), 12 + round % 60)));
        if (round % 3 == 2) {
            ASSERT_TRUE(ring.Take(d));
            ASSERT_TRUE(ring.Take(d));
            ASSERT_TRUE(ring.Take(d));
            // Three entries go in between emptyings, so the third one taken is the one queued this
            // round.
            EXPECT_EQ(d, Numbered(static_cast<std::uint8_t>(round), 12 + round % 60));
            EXPECT_TRUE(ring.Empty());
        }
    }
}

TEST(DatagramRing, RefusesDatagramsAboveEightyBytes) {
    dg::DatagramRing ring;
    // The limit of 80 is inclusive, and a refused datagram leaves the ring empty.
    EXPECT_FALSE(ring.Queue(Numbered(1, 81)));
    EXPECT_TRUE(ring.Empty());
    EXPECT_TRUE(ring.Queue(Numbered(2, 80)));
    Bytes d;
    ASSERT_TRUE(ring.Take(d));
    EXPECT_EQ(d.size(), 80u);
}
