/*
 * Checks the requests as the program builds and queues them, one level above the plain encoders.
 * Set requests are built for both versions with a short and a full-length domain, and their sums
 * must hold both over the 58-byte layout and over the bytes sent. Queued requests are taken from
 * the ring again and compared byte by byte, and request numbers are checked for range and variety.
 */
#include "datagram/requests.h"

#include <set>

#include <gtest/gtest.h>

namespace dg = nimbrel::datagram;
using nimbrel::Bytes;

namespace {
const dg::EthernetAddress kServer = {0x00, 0xA0, 0xC9, 0x1F, 0x2B, 0x3C};

// The server name fills its 16-byte field exactly, so it must come back whole in both versions.
dg::ServerDescription Values(const std::string& domain) {
    dg::ServerDescription s;
    s.ipAddress = {10, 0, 0, 7};
    s.ipMask = {255, 0, 0, 0};
    s.serverName = "ABCDEFGHIJKLMNOP";
    s.domainName = domain;
    return s;
}
}  // namespace

TEST(DatagramRequests, SetPropertiesLengthsAndSumsForBothVersions) {
    // The lengths, 5 and 16, lie on either side of the 12 domain bytes that version 1 carries. The
    // longer one is cut to "DOMAINOFSIXT" before summing, so its version 1 request stays valid.
    for (const std::string domain : {"SHORT", "DOMAINOFSIXTEEN!"}) {
        SCOPED_TRACE(domain);
        Bytes v2 = dg::BuildSetPropertiesRequest(Values(domain), 2, kServer);
        ASSERT_EQ(v2.size(), 58u);
        EXPECT_TRUE(dg::IsValidDatagram(v2));
        EXPECT_EQ(v2[4], 2);
        EXPECT_EQ(v2[5], 2);

        Bytes v1 = dg::BuildSetPropertiesRequest(Values(domain), 1, kServer);
        ASSERT_EQ(v1.size(), 54u);
        EXPECT_EQ(v1[5], 1);
        // The sum over the 58-byte layout and the sum over the bytes carried agree.
        // (the domain bytes that do not travel are zero in the layout).
        Bytes layout(v1.begin(), v1.begin() + 52);
        layout.resize(58, 0);
        EXPECT_EQ(nimbrel::GetU16(v1, 52), dg::DatagramChecksum(layout));
        EXPECT_TRUE(dg::IsValidDatagram(v1));
        auto decoded = dg::DecodeSetPropertiesRequest(v1);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->domainName, domain.substr(0, 12));
        EXPECT_EQ(decoded->serverName, "ABCDEFGHIJKLMNOP");
    }
}

TEST(DatagramRequests, QueuedRequestsCarryTheTargetAndVersion) {
    dg::DatagramRing ring;
    ASSERT_TRUE(dg::QueueRebootRequest(ring, 1, kServer));
    ASSERT_TRUE(dg::QueueFindServersRequest(ring));
    Bytes d;
    ASSERT_TRUE(ring.Take(d));
    ASSERT_EQ(d.size(), 14u);
    EXPECT_EQ(Bytes(d.begin(), d.begin() + 12), (Bytes{'Q', 'N', 'D', 'S', 3, 1, 0x00, 0xA0, 0xC9, 0x1F, 0x2B, 0x3C}));
    EXPECT_TRUE(dg::IsValidDatagram(d));
    ASSERT_TRUE(ring.Take(d));
    EXPECT_EQ(d, dg::EncodeFindRequest());
}

TEST(DatagramRequests, RequestNumbersStayBelowTheLimitAndVary) {
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 50; ++i) {
        std::uint32_t n = dg::NewRequestNumber();
        // The limit is 2^31 - 1 and is itself excluded.
        EXPECT_LT(n, 2147483647u);
        seen.insert(n);
    }
    // Asks for just two different numbers among the 50, so a chance repeat does not fail the test.
    EXPECT_GT(seen.size(), 1u);
}
