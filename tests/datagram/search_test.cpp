// The bounded search on the in-memory socket library: what counts as a
// server, one entry per Ethernet address, and a send that fails.
#include <gtest/gtest.h>

#include "datagram/search.h"
#include "tests/datagram/fake_sockets.h"

namespace nimbrel::testing {
namespace {

using namespace nimbrel::datagram;

// The last parameter ends the Ethernet address, which is what identifies a server to the search;
// two descriptions with the same value are the same server whatever their names.
Bytes Description(std::uint8_t direction, std::uint8_t command, std::uint8_t last, const std::string& name,
                  Ipv4Address address) {
    ServerDescription d;
    d.header = Header{direction, command, 2, EthernetAddress{0, 0x60, 0x3E, 0, 0, last}};
    d.ipAddress = address;
    d.serverName = name;
    return EncodeServerDescription(d);
}

TEST(DatagramSearch, KeepsAnswersAndAnnouncementsOncePerServer) {
    Bytes corrupt = Description(kDirectionReply, kFindServers, 9, "BROKEN", {127, 0, 0, 9});
    // Flips the high byte of the stored sum, leaving the checksum as the only defect.
    corrupt.back() ^= 0xFF;
    FakeSockets sockets;
    // Of these six, three count: both descriptions from address 1 and the announcement from
    // address 2. The search request, the corrupt answer and the reboot status must be passed over
    // without ending the search.
    for (const Bytes& b : {Description(kDirectionReply, kFindServers, 1, "AURORA", {127, 0, 0, 1}),
                           EncodeFindRequest(),  // another workstation's search
                           corrupt,
                           EncodeStatusReply(kReboot, 2, EthernetAddress{0, 0x60, 0x3E, 0, 0, 7}, 0),
                           Description(kDirectionRequest, kAnnouncement, 2, "BOREAS", {127, 0, 0, 2}),
                           Description(kDirectionReply, kFindServers, 1, "AURORA2", {127, 0, 0, 3})})
        sockets.incoming.push_back({b, 0});
    const SearchResult result = FindServersWithin(platform::DatagramSettings{}, 50, sockets);
    EXPECT_EQ(result.error, 0);
    // Exactly one find request goes out, however many datagrams arrive.
    ASSERT_EQ(sockets.sent, std::vector<Bytes>{EncodeFindRequest()});
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& s : result.servers) found.emplace_back(s.name, IpAddressText(s.address));
    // The renamed server's latest description wins, in its first place.
    EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{{"AURORA2", "127.0.0.3"}, {"BOREAS", "127.0.0.2"}}));
    // Each socket opened must also be closed; the same check follows the failed send below.
    EXPECT_EQ(sockets.closed.size(), sockets.created.size());
}

TEST(DatagramSearch, AFailedSendEndsTheSearchWithItsError) {
    FakeSockets sockets;
    sockets.sendErrors.push_back(platform::kWsaENetUnreach);
    // A valid answer is waiting, so an empty result shows that the failed send ended the search
    // before any server was kept.
    sockets.incoming.push_back({Description(kDirectionReply, kFindServers, 1, "AURORA", {127, 0, 0, 1}), 0});
    const SearchResult result = FindServersWithin(platform::DatagramSettings{}, 50, sockets);
    EXPECT_EQ(result.error, platform::kWsaENetUnreach);
    EXPECT_TRUE(result.servers.empty());
    EXPECT_EQ(sockets.closed.size(), sockets.created.size());
}

TEST(DatagramSearch, OnlyConfiguredAddressesAreUsable) {
    const struct {
        Ipv4Address address;
        std::string name;
        bool usable;
    } cases[] = {{{127, 0, 10, 20}, "AURORA", true}, {{1, 1, 1, 1}, "NEWBOX1", false},
                 {{0, 0, 0, 0}, "NEWBOX2", false}, {{127, 0, 0, 1}, "", false}};
    for (const auto& c : cases)
        EXPECT_EQ(HasUsableAddress(FoundServer{c.name, c.address, 2, {}}), c.usable) << c.name;
}

}  // namespace
}  // namespace nimbrel::testing
