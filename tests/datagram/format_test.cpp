/*
 * Pins the byte layout of the datagrams by comparing encoder output with literal bytes, offsets
 * and sums, then decoding it again. The datagrams share a 12-byte header (signature, direction,
 * command, version, Ethernet address) and end in a 16-bit checksum stored low byte first. Damaged
 * copies show what the validity check refuses, and the version 1 and 2 forms of the set request
 * are compared with each other. The last test covers the text forms of IP and Ethernet addresses.
 */
#include "datagram/format.h"

#include <gtest/gtest.h>

namespace dg = nimbrel::datagram;
using nimbrel::Bytes;

namespace {

const dg::EthernetAddress kServer = {0x00, 0xA0, 0xC9, 0x1F, 0x2B, 0x3C};

// The domain has 11 characters, so it fits in the 12 domain bytes that a version 1 request
// carries; the tests of longer names replace the fields they need.
dg::ServerDescription SampleValues() {
    dg::ServerDescription s;
    s.ipAddress = {192, 168, 0, 5};
    s.ipMask = {255, 255, 255, 0};
    s.router = {192, 168, 0, 1};
    s.serverName = "ALPHA";
    s.domainName = "ENGINEERING";
    return s;
}

}  // namespace

TEST(DatagramFormat, FindRequestBytesAndChecksum) {
    // The signature sums to 81 + 78 + 68 + 83 = 310; command 1 and version 2 make 313, or 0x0139,
    // stored as 0x39, 0x01.
    Bytes expected = {'Q', 'N', 'D', 'S', 1, 2, 0, 0, 0, 0, 0, 0, 0x39, 0x01};
    EXPECT_EQ(dg::EncodeFindRequest(), expected);
    // The last two bytes are left out of the sum, so it can be taken over a finished datagram.
    EXPECT_EQ(dg::DatagramChecksum(expected), 313);
    EXPECT_TRUE(dg::IsValidDatagram(expected));
}

TEST(DatagramFormat, SwapBytes16) {
    // 5100 is 0x13EC; swapped it is 0xEC13, which is 60435 unsigned and 60435 - 65536 = -5101 as a
    // signed 16-bit value.
    EXPECT_EQ(dg::SwapBytes16(5100), -5101);
    EXPECT_EQ(static_cast<std::uint16_t>(dg::SwapBytes16(5100)), 60435);
    EXPECT_EQ(dg::SwapBytes16(0x0102), 0x0201);
}

TEST(DatagramFormat, ChecksumWrapsAtSixteenBits) {
    Bytes d(300, 0xFF);  // 298 * 255 = 75990 -> 75990 - 65536
    EXPECT_EQ(dg::DatagramChecksum(d), 75990 - 65536);
}

TEST(DatagramFormat, ValidityRejectsEachDefect) {
    Bytes good = dg::EncodeRebootRequest(2, kServer);
    ASSERT_TRUE(dg::IsValidDatagram(good));

    // Eleven bytes are one short of the header alone.
    Bytes shortOne(good.begin(), good.begin() + 11);
    EXPECT_FALSE(dg::IsValidDatagram(shortOne));

    Bytes badSignature = good;
    badSignature[1] = 'X';
    // The sum is made right again so that the signature is the only defect; otherwise the checksum
    // alone could cause the rejection.
    nimbrel::PutU16(badSignature, badSignature.size() - 2, dg::DatagramChecksum(badSignature));
    EXPECT_FALSE(dg::IsValidDatagram(badSignature));

    Bytes badSum = good;
    ++badSum[8];
    EXPECT_FALSE(dg::IsValidDatagram(badSum));

    // High byte first is rejected, unless both bytes are equal.
    Bytes swapped = good;
    // This request sums to 810, or 0x032A, so the two bytes differ and swapping them really
    // changes the stored value.
    std::swap(swapped[12], swapped[13]);
    EXPECT_NE(swapped[12], swapped[13]);
    EXPECT_FALSE(dg::IsValidDatagram(swapped));
}

TEST(DatagramFormat, ServerDescriptionLayout) {
    dg::ServerDescription s = SampleValues();
    s.header = {dg::kDirectionReply, dg::kFindServers, 2, kServer};
    Bytes d = dg::EncodeServerDescription(s);
    // 12 header bytes, three 4-byte addresses, two 16-byte names and the 2-byte sum make 58.
    ASSERT_EQ(d.size(), 58u);
    EXPECT_EQ(Bytes(d.begin(), d.begin() + 12),
              (Bytes{'Q', 'N', 'D', 'R', 1, 2, 0x00, 0xA0, 0xC9, 0x1F, 0x2B, 0x3C}));
    EXPECT_EQ(Bytes(d.begin() + 12, d.begin() + 24), (Bytes{192, 168, 0, 5, 255, 255, 255, 0, 192, 168, 0, 1}));
    EXPECT_EQ(std::string(d.begin() + 24, d.begin() + 29), "ALPHA");
    EXPECT_EQ(d[29], 0);
    EXPECT_EQ(std::string(d.begin() + 40, d.begin() + 51), "ENGINEERING");
    EXPECT_EQ(nimbrel::GetU16(d, 56), dg::DatagramChecksum(d));
    EXPECT_TRUE(dg::IsValidDatagram(d));

    auto back = dg::DecodeServerDescription(d);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->serverName, "ALPHA");
    EXPECT_EQ(back->domainName, "ENGINEERING");
    EXPECT_EQ(back->router, s.router);
    EXPECT_EQ(back->header.ethernet, kServer);
    // A description one byte short is refused rather than decoded in part.
    EXPECT_FALSE(dg::DecodeServerDescription(Bytes(d.begin(), d.end() - 1)));
}

TEST(DatagramFormat, NamesAreCutToTheirSixteenByteField) {
    dg::ServerDescription s = SampleValues();
    s.serverName = "ABCDEFGHIJKLMNOPQRS";
    Bytes d = dg::EncodeServerDescription(s);
    // A name of 16 characters or more fills bytes 24 to 39 with no closing zero, so the decoder
    // has to stop at the end of the field; the domain begins at byte 40.
    EXPECT_EQ(std::string(d.begin() + 24, d.begin() + 40), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(dg::DecodeServerDescription(d)->serverName, "ABCDEFGHIJKLMNOP");
}

TEST(DatagramFormat, SetPropertiesLengthsAndSums) {
    Bytes v2 = dg::EncodeSetPropertiesRequest(SampleValues(), 2, kServer);
    ASSERT_EQ(v2.size(), 58u);
    EXPECT_TRUE(dg::IsValidDatagram(v2));
    EXPECT_EQ(v2[4], dg::kSetProperties);
    EXPECT_EQ(v2[3], 'S');

    // Version 1: the first 52 bytes of the long layout and its 0..55 sum.
    Bytes v1 = dg::EncodeSetPropertiesRequest(SampleValues(), 1, kServer);
    // The request stops after 12 of the 16 domain bytes: 12 + 12 + 16 + 12 = 52, plus the sum.
    ASSERT_EQ(v1.size(), 54u);
    EXPECT_EQ(v1[5], 1);
    Bytes longLayout = v2;
    // The version byte is part of the sum, so it must match before comparing. The old version 2
    // sum in the last two bytes does no harm, as these are not counted.
    longLayout[5] = 1;
    EXPECT_EQ(Bytes(v1.begin(), v1.begin() + 52), Bytes(longLayout.begin(), longLayout.begin() + 52));
    EXPECT_EQ(nimbrel::GetU16(v1, 52), dg::DatagramChecksum(longLayout));
    // Both sums agree for a domain of 12 characters or fewer ...
    EXPECT_TRUE(dg::IsValidDatagram(v1));
    auto decoded = dg::DecodeSetPropertiesRequest(v1);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->domainName, "ENGINEERING");

    // ... and differ for a longer one, whose last bytes the request does not carry.
    dg::ServerDescription longDomain = SampleValues();
    longDomain.domainName = "ENGINEERING-LAB1";
    Bytes v1Long = dg::EncodeSetPropertiesRequest(longDomain, 1, kServer);
    // The layout sum includes "LAB1", 76 + 65 + 66 + 49 = 256, which the 52 bytes sent do not. The
    // decoder below still reads such a request and returns the first 12 characters.
    EXPECT_FALSE(dg::IsValidDatagram(v1Long));
    EXPECT_EQ(dg::DecodeSetPropertiesRequest(v1Long)->domainName, "ENGINEERING-");
}

TEST(DatagramFormat, StatusReplyLayout) {
    Bytes d = dg::EncodeStatusReply(dg::kReboot, 1, kServer, 0);
    Bytes expected = {'Q', 'N', 'D', 'R', 3, 1, 0x00, 0xA0, 0xC9, 0x1F, 0x2B, 0x3C, 0};
    std::uint16_t sum = 0;
    // Added up here by hand so that the expected bytes do not depend on DatagramChecksum.
    for (auto b : expected) sum = static_cast<std::uint16_t>(sum + b);
    expected.push_back(static_cast<std::uint8_t>(sum));
    expected.push_back(static_cast<std::uint8_t>(sum >> 8));
    EXPECT_EQ(d, expected);
    auto back = dg::DecodeStatusReply(d);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, 0);
    EXPECT_EQ(back->header.command, dg::kReboot);
}

TEST(DatagramFormat, AddressEchoRequestAndReply) {
    // The number travels low byte first, so 0x04030201 appears as 1, 2, 3, 4.
    Bytes request = dg::EncodeAddressEchoRequest(0x04030201);
    EXPECT_EQ(request, (Bytes{'Q', 'N', 'D', 'S', 5, 1, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4,
                              static_cast<std::uint8_t>(dg::DatagramChecksum(request)),
                              static_cast<std::uint8_t>(dg::DatagramChecksum(request) >> 8)}));
    EXPECT_EQ(dg::DecodeAddressEchoRequest(request), 0x04030201u);

    Bytes reply = dg::EncodeAddressEchoReply(2, kServer, 0x04030201, {127, 0, 0, 1});
    // 12 header bytes, the 4-byte request number, the 4-byte address and the sum make 22.
    ASSERT_EQ(reply.size(), 22u);
    EXPECT_EQ(Bytes(reply.begin() + 12, reply.begin() + 20), (Bytes{1, 2, 3, 4, 127, 0, 0, 1}));
    EXPECT_TRUE(dg::IsValidDatagram(reply));
    auto back = dg::DecodeAddressEchoReply(reply);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->requestNumber, 0x04030201u);
    EXPECT_EQ(dg::IpAddressText(back->address), "127.0.0.1");
}

TEST(DatagramFormat, AddressAndEthernetTexts) {
    EXPECT_EQ(dg::IpAddressText({192, 168, 0, 5}), "192.168.0.5");
    EXPECT_EQ(dg::ParseIpAddress("10.0.200.7"), (dg::Ipv4Address{10, 0, 200, 7}));
    // Each text breaks one rule: no text, three parts, a trailing dot, a part above 255, an empty
    // part, letters, a trailing space.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.", "256.1.1.1", "1..2.3", "a.b.c.d", "1.2.3.4 "})
        EXPECT_FALSE(dg::ParseIpAddress(bad)) << bad;

    EXPECT_EQ(dg::EthernetAddressText(kServer), "00A0C91F2B3C");
    EXPECT_EQ(dg::ParseEthernetAddress("00a0c91f2b3c"), kServer);
    EXPECT_FALSE(dg::ParseEthernetAddress("00A0C91F2B3"));
    EXPECT_FALSE(dg::ParseEthernetAddress("00A0C91F2B3G"));
    // The colon form, as Linux tools print it.
    EXPECT_EQ(dg::EthernetAddressColonText(kServer), "00:A0:C9:1F:2B:3C");
    EXPECT_EQ(dg::ParseEthernetAddress("00:a0:c9:1f:2b:3c"), kServer);
    // The third text has the right length of 17 and five colons, but one is out of place, so
    // counting characters is not enough.
    for (const char* bad : {"00:A0:C9:1F:2B:3", "00-A0-C9-1F-2B-3C", "00:A0:C91F:2B:3C:", "00:A0:C9:1F:2B:3G"})
        EXPECT_FALSE(dg::ParseEthernetAddress(bad)) << bad;
}
