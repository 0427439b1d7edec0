/*
 * Checks DatagramResponder without sockets: request bytes and a sender address go into Handle,
 * Poll hands out announcements, and the outgoing bytes are compared with datagrams assembled here
 * by hand. The fixture's tests run once for a version 1 and once for a version 2 server, which
 * differ in the router field and the length of the domain. Time comes from a ManualClock, so a
 * reboot ends only when a test advances it. A new responder holds a start announcement, which must
 * be polled away before a test counts later ones.
 */
#include "server/udp/responder.h"

#include <gtest/gtest.h>

#include "datagram/format.h"

namespace dg = nimbrel::datagram;
using nimbrel::Bytes;
using namespace nimbrel::sim;

namespace {

const std::array<std::uint8_t, 6> kEthernet = {0x00, 0xA0, 0xC9, 0x11, 0x22, 0x33};
const dg::Ipv4Address kWorkstation = {127, 0, 0, 1};

// Appends the little-endian byte sum, computed here independently of the library.
Bytes WithSum(Bytes d) {
    // For the echo request below, the header adds up to 316 and the number's bytes 0x78, 0x56,
    // 0x34 and 0x12 to 276; the sum 592 is 0x0250, so 0x50 and then 0x02 are appended.
    unsigned sum = 0;
    for (auto b : d) sum += b;
    d.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    d.push_back(static_cast<std::uint8_t>((sum >> 8) & 0xFF));
    return d;
}

// Twelve bytes: signature in 0 to 2, direction in 3, command in 4, version in 5 and the Ethernet
// address in 6 to 11. Passing {} as the address fills it with zeros.
Bytes Header(char direction, std::uint8_t command, std::uint8_t version, const std::array<std::uint8_t, 6>& eth) {
    return {'Q', 'N', 'D', static_cast<std::uint8_t>(direction), command, version,
            eth[0], eth[1], eth[2], eth[3], eth[4], eth[5]};
}

void Append(Bytes& d, std::initializer_list<std::uint8_t> bytes) { d.insert(d.end(), bytes); }
// A short name is padded with zeros up to size and a longer one is cut, so the field length is
// fixed.
void AppendName(Bytes& d, const std::string& name, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) d.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
}

// The description a server with the fixture's settings sends.
Bytes ExpectedDescription(char direction, std::uint8_t command, std::uint8_t version,
                          std::initializer_list<std::uint8_t> ipMask, const Bytes& router,
                          const std::string& name, const std::string& domain) {
    // 12 header bytes, 8 for address and mask, 4 for the router, two names of 16 and the 2 sum
    // bytes make 58. Version 1 has the same length, with zeros for the router.
    Bytes d = Header(direction, command, version, kEthernet);
    Append(d, ipMask);
    d.insert(d.end(), router.begin(), router.end());
    AppendName(d, name, 16);
    AppendName(d, domain, 16);
    return WithSum(d);
}

// Expects exactly one datagram. With none it returns empty bytes, so a comparison in the caller
// fails instead of front() being called on an empty vector.
Bytes Only(const std::vector<Outgoing>& out) {
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? Bytes{} : out.front().bytes;
}

class ResponderTest : public ::testing::TestWithParam<int> {
protected:
    ResponderTest() : engine_(Spec(GetParam()), clock_), responder_(engine_) {
        responder_.Poll();  // the start announcement
    }

    static ServerSpec Spec(int version) {
        ServerSpec spec;
        spec.name = "ALPHA";
        spec.netWareName = "ALPHA_NW";
        spec.microsoftName = "ALPHA";
        spec.ethernet = kEthernet;
        spec.datagramVersion = version;
        spec.ip.address = {192, 168, 0, 5};
        spec.ip.mask = {255, 255, 255, 0};
        spec.ip.router = {192, 168, 0, 1};
        spec.ip.name = "ALPHA";
        spec.ip.domain = "ENGINEERING";
        spec.rebootMs = 5000;
        return spec;
    }
    std::uint8_t Version() const { return static_cast<std::uint8_t>(GetParam()); }
    // A version-1 server has no router: the field is zero.
    Bytes Router(Bytes router) const { return Version() >= 2 ? router : Bytes{0, 0, 0, 0}; }

    std::vector<Outgoing> Send(const Bytes& d) { return responder_.Handle(d, kWorkstation); }

    // Members are built in this order, and responder_ takes engine_, which takes clock_;
    // reordering them would pass on objects not yet constructed.
    ManualClock clock_;
    ServerEngine engine_;
    DatagramResponder responder_;
};

}  // namespace

TEST_P(ResponderTest, FindAnswersWithTheDescription) {
    Bytes expected = ExpectedDescription('R', 1, Version(), {192, 168, 0, 5, 255, 255, 255, 0},
                                         Router({192, 168, 0, 1}), "ALPHA", "ENGINEERING");
    EXPECT_EQ(Only(Send(dg::EncodeFindRequest())), expected);
}

TEST_P(ResponderTest, AddressEchoRepeatsNumberAndSenderAddress) {
    // The request carries version 1 and a zero Ethernet address in both runs, yet the reply must
    // show the server's own. The last four bytes are the number 0x12345678, low byte first.
    Bytes request = WithSum({'Q', 'N', 'D', 'S', 5, 1, 0, 0, 0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12});
    Bytes expected = Header('R', 5, Version(), kEthernet);
    Append(expected, {0x78, 0x56, 0x34, 0x12, 127, 0, 0, 1});
    EXPECT_EQ(Only(Send(request)), WithSum(expected));

    auto other = responder_.Handle(request, {127, 0, 0, 9});
    EXPECT_EQ(dg::IpAddressText(dg::DecodeAddressEchoReply(Only(other))->address), "127.0.0.9");
}

TEST_P(ResponderTest, SetPropertiesTakesEffectOnlyAfterReboot) {
    Bytes request = Header('S', 2, Version(), kEthernet);
    Append(request, {10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 0, 1});
    AppendName(request, "BETA", 16);
    // The domain field is 16 bytes in version 2 and 12 in version 1, so the whole request is 12 +
    // 12 + 16 + 16 + 2 = 58 bytes, or 54.
    AppendName(request, "LAB", Version() >= 2 ? 16 : 12);
    request = WithSum(request);
    ASSERT_EQ(request.size(), Version() >= 2 ? 58u : 54u);

    EXPECT_EQ(Only(Send(request)), WithSum([&] {
                  Bytes s = Header('R', 2, Version(), kEthernet);
                  s.push_back(0);
                  return s;
              }()));

    // Still the old settings, on the wire and in the engine.
    EXPECT_EQ(dg::DecodeServerDescription(Only(Send(dg::EncodeFindRequest())))->serverName, "ALPHA");
    EXPECT_EQ(engine_.Ip().name, "ALPHA");
    EXPECT_EQ(engine_.PendingIp().name, "BETA");
    const IpSettings pending = engine_.PendingIp();
    Bytes pendingRouter(pending.router.begin(), pending.router.end());
    // A version 1 server must keep the router at zero although the request carried 10.1.0.1.
    EXPECT_EQ(pendingRouter, Router({10, 1, 0, 1}));

    Send(dg::EncodeRebootRequest(Version(), kEthernet));
    clock_.Advance(5001);
    Bytes announced = Only(responder_.Poll());
    Bytes expected = ExpectedDescription('S', 4, Version(), {10, 1, 2, 3, 255, 255, 0, 0}, Router({10, 1, 0, 1}),
                                         "BETA", "LAB");
    EXPECT_EQ(announced, expected);
    EXPECT_EQ(engine_.Ip().name, "BETA");
}

TEST_P(ResponderTest, RebootRepliesThenIsSilentUntilItAnnounces) {
    Bytes expected = Header('R', 3, Version(), kEthernet);
    expected.push_back(0);
    EXPECT_EQ(Only(Send(WithSum(Header('S', 3, Version(), kEthernet)))), WithSum(expected));
    EXPECT_TRUE(engine_.Rebooting());

    // At 4000 of the 5000 ms the server neither answers nor announces; the 1001 ms added below
    // bring the total to 5001 and end the reboot.
    clock_.Advance(4000);
    EXPECT_TRUE(Send(dg::EncodeFindRequest()).empty());
    EXPECT_TRUE(responder_.Poll().empty());

    clock_.Advance(1001);
    Bytes announced = Only(responder_.Poll());
    EXPECT_EQ(Bytes(announced.begin(), announced.begin() + 6), (Bytes{'Q', 'N', 'D', 'S', 4, Version()}));
    EXPECT_TRUE(responder_.Poll().empty()) << "one announcement per reboot";
    EXPECT_EQ(Send(dg::EncodeFindRequest()).size(), 1u);
}

TEST_P(ResponderTest, ARebootFromElsewhereIsAnnouncedToo) {
    engine_.Reboot();  // e.g. through the protocol file
    // Poll is not called while the server is down, so the responder must notice a reboot that both
    // began and ended between two polls.
    clock_.Advance(5001);
    EXPECT_EQ(Only(responder_.Poll())[4], dg::kAnnouncement);
}

TEST_P(ResponderTest, InvalidAndForeignDatagramsAreIgnored) {
    const std::array<std::uint8_t, 6> other = {0x00, 0xA0, 0xC9, 0x11, 0x22, 0x34};
    Bytes find = dg::EncodeFindRequest();
    Bytes reboot = WithSum(Header('S', 3, Version(), kEthernet));
    Bytes wrongSum = find;
    // A find request is a bare 12-byte header, so bytes 12 and 13 are its checksum.
    wrongSum[12] ^= 1;
    Bytes badSignature = find;
    badSignature[0] = 'X';
    // The sum is computed anew after the change, so that the signature here, and the length
    // further down, is the only thing wrong.
    badSignature = WithSum(Bytes(badSignature.begin(), badSignature.end() - 2));
    Bytes longFind = find;
    longFind.insert(longFind.end() - 2, 0);
    longFind = WithSum(Bytes(longFind.begin(), longFind.end() - 2));
    Bytes setWrongLength = Header('S', 2, Version(), kEthernet);
    // 12 + 40 + 2 gives 54 bytes to a version 2 server and 12 + 44 + 2 gives 58 to a version 1
    // server, each valid only for the other.
    AppendName(setWrongLength, "", Version() >= 2 ? 40 : 44);  // the other version's length
    Bytes tooLong = Header('S', 1, 2, {});
    // 12 + 67 + 2 makes 81 bytes, one more than the limit.
    AppendName(tooLong, "", 67);

    struct Case {
        const char* name;
        Bytes datagram;
    } cases[] = {
        {"eleven bytes", Bytes(find.begin(), find.begin() + 11)},
        {"bad signature", badSignature},
        {"bad checksum", wrongSum},
        {"checksum high byte first", [&] { Bytes d = find; std::swap(d[12], d[13]); return d; }()},
        {"find of wrong length", longFind},
        {"reply direction", WithSum(Header('R', 1, 2, {}))},
        {"announcement of another server", dg::EncodeServerDescription(dg::ServerDescription{})},
        {"reboot for another server", WithSum(Header('S', 3, Version(), other))},
        {"find for another server", WithSum(Header('S', 1, 2, other))},
        {"set-properties of the other version's length", WithSum(setWrongLength)},
        {"unknown command", WithSum(Header('S', 6, 2, kEthernet))},
        {"more than 80 bytes", WithSum(tooLong)},
    };
    for (const auto& c : cases) EXPECT_TRUE(Send(c.datagram).empty()) << c.name;
    EXPECT_FALSE(engine_.Rebooting());
    EXPECT_EQ(engine_.PendingIp(), engine_.Ip());
    // A reboot request with the right address and sum does get its reply, so the silence above
    // comes from the defects and not from a responder that has stopped answering.
    EXPECT_EQ(Send(reboot).size(), 1u) << "the fixture's reboot itself is answered";
}

INSTANTIATE_TEST_SUITE_P(BothVersions, ResponderTest, ::testing::Values(1, 2),
                         [](const auto& info) { return "Version" + std::to_string(info.param); });

TEST(ResponderStart, AnnouncesOnceAtStart) {
    ManualClock clock;
    ServerSpec spec;
    // Only the IP settings get a name, so the GAMMA expected below must come from there.
    spec.ip.name = "GAMMA";
    ServerEngine engine(spec, clock);
    DatagramResponder responder(engine);
    auto first = responder.Poll();
    ASSERT_EQ(first.size(), 1u);
    auto d = dg::DecodeServerDescription(first[0].bytes);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->header.direction, dg::kDirectionRequest);
    EXPECT_EQ(d->header.command, dg::kAnnouncement);
    EXPECT_EQ(d->serverName, "GAMMA");
    EXPECT_TRUE(responder.Poll().empty());
}

TEST(ResponderFaults, DropDuplicateCorruptDelay) {
    ManualClock clock;
    ServerEngine engine(ServerSpec{}, clock);
    DatagramResponder responder(engine);
    responder.Poll();
    auto find = [&] { return responder.Handle(dg::EncodeFindRequest(), kWorkstation); };

    responder.SetFaults({.drop = 1});
    EXPECT_TRUE(find().empty());
    EXPECT_EQ(find().size(), 1u) << "a count of one drops one reply";

    responder.SetFaults({.duplicate = DatagramFaults::kAlways});
    // Two rounds show that kAlways is not used up, unlike the count of one above.
    for (int i = 0; i < 2; ++i) {
        auto out = find();
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].bytes, out[1].bytes);
    }

    // SetFaults replaces the whole set: the duplicate fault from the step above must be gone, as a
    // single datagram comes out. The delay comes back as a value in delayMs, so the test need not
    // wait.
    responder.SetFaults({.corrupt = 1, .delayMs = 250});
    auto corrupted = find();
    ASSERT_EQ(corrupted.size(), 1u);
    EXPECT_FALSE(dg::IsValidDatagram(corrupted[0].bytes));
    EXPECT_EQ(corrupted[0].delayMs, 250);
    EXPECT_TRUE(dg::IsValidDatagram(find()[0].bytes));

    // This fault is set on the engine, not on the responder, which has to respect it all the same.
    engine.SetFaults(Faults{.vanished = true});
    EXPECT_TRUE(find().empty()) << "a vanished server is silent";
}
