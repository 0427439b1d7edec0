/*
 * Tests how the connection number of this workstation is found on a server. For SMB the tests
 * queue a server information reply and then one reply per connection slot, and the search compares
 * the address in each with the workstation's own. For NCP the number comes from the NetWare
 * library or, without it, from an automation object. Slot 1 of ServerStructure is the server under
 * test, and SetUp opens its channel before a test changes anything.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>

#include "common/bytes.h"
#include "common/error.h"
#include "common/trace.h"
#include "netmgt/server_requests.h"
#include "netmgt/server_table.h"
#include "network/network_state.h"
#include "network/workstation_connection.h"
#include "tests/network/network_fixture.h"

namespace nimbrel::testing {
namespace {

constexpr std::uint32_t kConnectionReply = 0x0C00;

Bytes ServerInfo(std::int16_t slots, std::int16_t users) {
    Bytes reply(kServerInformationSize, 0);
    PutI16(reply, 114, 4010);
    PutI16(reply, 122, slots);
    PutI16(reply, 124, users);
    return reply;
}

// The address field at offset 58 holds at most 32 bytes. Shorter addresses end at the zero fill,
// but one of 32 characters has no closing zero inside the field.
Bytes Connection(std::int32_t number, std::int16_t status, const std::string& address) {
    Bytes reply(116, 0);
    PutI32(reply, 0, number);
    PutI16(reply, 6, status);
    std::memcpy(reply.data() + 58, address.data(), std::min<std::size_t>(address.size(), 32));
    return reply;
}

class WorkstationTest : public NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        int error = 0;
        ServerStructure[1].ProtocolHandle = static_cast<std::int16_t>(channel.Open("x", error));
        // The lambda reads the member at call time, so a test can change address after SetUp.
        SetWorkstationAddressSource([this] { return address; });
        ProgramIdentity id;
        id.exeName = "Corvane";
        SetProgramIdentity(id);
    }
    void TearDown() override {
        // The source captures this fixture, so it must be removed before the object is destroyed.
        SetWorkstationAddressSource(nullptr);
        NetworkTest::TearDown();
    }
    int ConnectionReads() const {
        int n = 0;
        for (const auto& t : channel.Reads()) n += t.code == kConnectionReply;
        return n;
    }
    // The spaces are deliberate input: this value still has to match a reply holding 192.168.0.5.
    std::string address = " 192.168.0.5 ";
};

// The server reports 10 slots but 3 users. Connections 1, 3 and 4 have a status other than 0 and
// count as users, while 2 is empty, so the search ends after four reads.
TEST_F(WorkstationTest, StopsAfterTheLastConnectedUser) {
    channel.QueueReply(kCodeServerInformation, ServerInfo(10, 3));
    channel.QueueReply(kConnectionReply, Connection(1, 2, "192.168.0.7"));
    channel.QueueReply(kConnectionReply, Connection(2, 0, ""));
    channel.QueueReply(kConnectionReply, Connection(3, 1, "192.168.0.8"));
    channel.QueueReply(kConnectionReply, Connection(4, 2, "192.168.0.9"));
    // This reply matches the workstation's address, so a fifth read would return 9 instead of -1.
    channel.SetStandingReply(kConnectionReply, Connection(9, 2, "192.168.0.5"));
    EXPECT_EQ(FindWorkstationConnection(1), -1);
    EXPECT_EQ(ConnectionReads(), 4);
    EXPECT_TRUE(ui.Boxes().empty());
}

// The first address is equal in number but not in text, and the second merely starts with the
// right one. Neither may match, so the answer is 3.
TEST_F(WorkstationTest, AddressIsComparedAsText) {
    channel.QueueReply(kCodeServerInformation, ServerInfo(4, 3));
    channel.QueueReply(kConnectionReply, Connection(1, 2, "192.168.000.005"));
    channel.QueueReply(kConnectionReply, Connection(2, 2, "192.168.0.50"));
    channel.QueueReply(kConnectionReply, Connection(3, 2, "192.168.0.5"));
    EXPECT_EQ(FindWorkstationConnection(1), 3);
}

TEST_F(WorkstationTest, FullWidthAddressWithoutZeroStillCompares) {
    address = std::string(32, '7');
    channel.QueueReply(kCodeServerInformation, ServerInfo(1, 1));
    channel.QueueReply(kConnectionReply, Connection(5, 2, std::string(32, '7')));
    EXPECT_EQ(FindWorkstationConnection(1), 5);
}

struct ReasonCase {
    const char* name;
    std::int16_t protocol;
    std::string address;
    bool serverOpen;
    const char* reason;
};

void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

class ReasonTest : public WorkstationTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(ReasonTest, ShowsTheReason) {
    ServerStructure[1].Protocol = GetParam().protocol;
    address = GetParam().address;
    // A handle of 0 marks the server as not open. This overwrites the one from SetUp, so it has to
    // come after it.
    if (!GetParam().serverOpen) ServerStructure[1].ProtocolHandle = 0;
    ui.QueueAnswer(kAnswerOk);
    EXPECT_EQ(FindWorkstationConnection(1), -1);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, std::string("Corvane cannot find workstation connection ID.\n") + GetParam().reason);
    EXPECT_EQ(ui.Boxes()[0].style, 48);
}

INSTANTIATE_TEST_SUITE_P(Table, ReasonTest,
                         ::testing::Values(ReasonCase{"NoEcho", kProtocolSmb, "", true, "Unknown TCP/IP address"},
                                           ReasonCase{"NotOpen", kProtocolSmb, "10.0.0.1", false, "Incorrect information"},
                                           ReasonCase{"OtherType", 3, "10.0.0.1", true, "Unknown connection type"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The lookup goes from server name to handle 11 and then to number 23. If either step finds
// nothing the result is 0, not the -1 of the SMB search.
TEST_F(WorkstationTest, NetWareAsksTheLibrary) {
    ServerStructure[1].Protocol = kProtocolNcp;
    NetWareClientPresent = -1;
    nw.handles["ALPHA"] = 11;
    nw.numbers[11] = 23;
    EXPECT_EQ(FindWorkstationConnection(1), 23);
    nw.numbers.clear();
    EXPECT_EQ(FindWorkstationConnection(1), 0);
    nw.handles.clear();
    EXPECT_EQ(FindWorkstationConnection(1), 0);
    // The cast keeps the low 16 bits, so the comparison also holds if the code is stored as a
    // negative number: 0x880F is -30705 in a signed 16-bit value.
    EXPECT_EQ(static_cast<std::uint16_t>(LastNetWareResult), 0x880F);
}

// NetWareClientPresent is not set here, which sends the request to the automation object with the
// server name as its first argument.
TEST_F(WorkstationTest, NetWareWithoutLibraryAsksTheBinderyObject) {
    ServerStructure[1].Protocol = kProtocolNcp;
    automation.classes["OLE16NWC.OLE16NWBinderyCalls"] = [](const std::string& method,
                                                             std::vector<platform::AutomationValue>& args) {
        EXPECT_EQ(method, "ConnectionNumber");
        EXPECT_EQ(std::get<std::string>(args.at(0)), "ALPHA");
        return platform::AutomationValue{std::int32_t{31}};
    };
    EXPECT_EQ(GetNCPConnectionNumber(1), 31);
}

}  // namespace
}  // namespace nimbrel::testing
