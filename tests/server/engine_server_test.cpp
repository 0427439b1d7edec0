// Server and connection requests against their record layouts.
#include "tests/server/engine_test_support.h"

namespace nimbrel::sim::test {
namespace {

using ServerRequests = DefaultScenario;

// The clock is moved before the read, so that the up time must follow the clock and cannot be a
// stored constant.
TEST_F(ServerRequests, ServerInformationFieldsStandAtTheirOffsets) {
    clock.Advance(5000);
    Bytes r = Admin().ReadAt(0x0400, 194);
    EXPECT_EQ(TextAt(r, 0, 48), "AURORA");
    EXPECT_EQ(TextAt(r, 48, 32), "0000A001:00A0C9100001");
    EXPECT_EQ(TextAt(r, 80, 32), "127.0.10.20");
    // The version is its digits followed by the place of its letter: 4.10c gives 410 * 10 + 3 =
    // 4103. The word at 118 adds up one bit per network: 1 + 2 + 16 = 19.
    struct Word { std::size_t offset; std::uint16_t value; } words[] = {
        {112, 1},            // Features: jukebox support
        {114, 4103},         // 4.10c
        {118, 1 | 2 | 16},   // NetWare, Microsoft, Web
        {120, 64},           // MaxVolumes
        {122, 50},           // MaxUsers
        {124, 3},            // MARY, JOHN and this connection
        {126, 13},           // 14 volumes, one dismounted
    };
    for (auto w : words) EXPECT_EQ(GetU16(r, w.offset), w.value) << "offset " << w.offset;
    // The scenario's up time plus the 5000 ms just passed: 93789000.
    EXPECT_EQ(GetU32(r, 170), 93784000u + 5000u);  // up time moves with the clock
    EXPECT_EQ(GetU32(r, 174), 33554432u);
    EXPECT_EQ(GetU32(r, 178), 184220u);
    EXPECT_EQ(GetU32(r, 182), 151007u);
}

// The text fields follow each other without gaps: three of 48 bytes, two of 16 from 144, then 48
// again from 176. A change in one width would move every field behind it.
TEST_F(ServerRequests, TcpIpInformationFieldsStandAtTheirOffsets) {
    Bytes r = Admin().ReadAt(0x3800, 400);
    EXPECT_EQ(TextAt(r, 0, 48), "AURORA_NW");
    EXPECT_EQ(TextAt(r, 48, 48), "AURORA");
    EXPECT_EQ(TextAt(r, 96, 48), "NIMBREL");
    EXPECT_EQ(TextAt(r, 144, 16), "255.255.255.0");
    EXPECT_EQ(TextAt(r, 160, 16), "127.0.10.1");
    EXPECT_EQ(TextAt(r, 176, 48), "CENTRAL_NW");
    EXPECT_EQ(TextAt(r, 224, 48), "CENTRAL");
}

TEST_F(ServerRequests, VersionsBelow4100HaveNoTcpIpReplyAndKeepTheirFeatures) {
    ServerEngine* calyx = sim.Find("CALYX");  // 4.04a: 4041, jukebox bit set
    // Connection numbers belong to one engine, so this server needs a session of its own; the
    // fixture's conn was opened on the other.
    const std::uint32_t c = calyx->OpenSession("SUPERVISOR", "x", kSessionNetWare);
    Bytes out(400);
    // The reply depends on the version: 4041 is below 4100, so the code that answers on AURORA has
    // no reply here.
    EXPECT_EQ(calyx->Read(c, 0x3800, out), -EINVAL);
    Bytes info(194);
    ASSERT_EQ(calyx->Read(c, 0x0400, info), 194);
    EXPECT_EQ(GetU16(info, 114), 4041);
    EXPECT_EQ(GetU16(info, 112), 1);  // as stored
    EXPECT_EQ(GetU16(info, 118), 1);  // NetWare only
}

TEST_F(ServerRequests, EditCounterIsSetAndRead) {
    Client a = Admin();
    // The counter is written at 0xB3DE but read at 0x2000, so the two must share one value.
    EXPECT_EQ(a.Status(0xB3DE, Instr(10, 0xB3DE).U32(6, 4711)), 0u);
    EXPECT_EQ(GetU32(a.ReadAt(0x2000, 4), 0), 4711u);
}

TEST_F(ServerRequests, StatusLinesCarryTextAndLineCount) {
    Client a = Admin();
    a.Send(0x0C00, Instr(6, 0x0C00, 1));
    // 480 bytes of text and a word behind them. The count is of lines, not of line breaks: one
    // break gives 2.
    Bytes r = a.ReadAt(0x0C00, 482);
    EXPECT_EQ(TextAt(r, 0, 480), "All volumes mounted\nMirrorplex drive E: ready");
    EXPECT_EQ(GetU16(r, 480), 2);
}

TEST_F(ServerRequests, ConnectionRecordOfEveryNumber) {
    Client a = Admin();
    // Selects the connection whose record is read next at 0x0C00. The status lines are read at the
    // same code, so what it returns depends on the request sent before.
    a.Send(0x9FDE, Instr(10, 0x9FDE).U32(6, 3));
    Bytes r = a.ReadAt(0x0C00, 116);
    EXPECT_EQ(GetU32(r, 0), 3u);
    EXPECT_EQ(GetU16(r, 6), 2);  // a user
    EXPECT_EQ(GetU16(r, 8), 1);  // Microsoft networking
    EXPECT_EQ(TextAt(r, 10, 48), "JOHN");
    EXPECT_EQ(TextAt(r, 58, 32), "127.0.10.53");
    // Six words from 92 to 103, seconds first: 09:03:05 on 5 January 2026.
    const std::uint16_t time[] = {5, 3, 9, 5, 1, 2026};  // seconds .. year
    for (int i = 0; i < 6; ++i) EXPECT_EQ(GetU16(r, 92 + 2 * i), time[i]) << "element " << i + 1;

    a.Send(0x9FDE, Instr(10, 0x9FDE).U32(6, conn));
    EXPECT_EQ(GetU16(a.ReadAt(0x0C00, 116), 6), 1);  // ADMIN is supervisor-equivalent

    // A free number is no error: the record comes in full length, with 0 as its kind and an empty
    // name.
    a.Send(0x9FDE, Instr(10, 0x9FDE).U32(6, 49));  // not in use
    Bytes empty = a.ReadAt(0x0C00, 116);
    EXPECT_EQ(GetU16(empty, 6), 0);
    EXPECT_EQ(TextAt(empty, 10, 48), "");
}

TEST_F(ServerRequests, NewConnectionsTakeTheLowestFreeNumberAndTheClockTime) {
    // 3661000 ms are one hour, one minute and one second, so the scenario starts at 08:00:00.
    clock.Advance(3'600'000 + 61'000);  // 09:01:01 on the scenario's first day
    auto s = aurora->FindSession(aurora->OpenSession("guest", "addr", kSessionNetWare));
    // Stops the test here if there is no session, since the checks below look into the optional.
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->connectionNumber, 4u);  // 1 is ADMIN's, 2 and 3 the scenario's
    // The name was given in small letters; the session carries it as the database spells it.
    EXPECT_EQ(s->userName, "GUEST");
    EXPECT_EQ(s->loginTime.hour, 9);
    EXPECT_EQ(s->loginTime.minute, 1);
    EXPECT_EQ(s->loginTime.second, 1);
    EXPECT_EQ(s->loginTime.day, 5);
}

TEST_F(ServerRequests, DisconnectDropsTheConnection) {
    Client a = Admin();
    EXPECT_EQ(a.Status(0xC3DE, Instr(18, 0xC3DE).U32(6, 2)), 0u);
    EXPECT_FALSE(aurora->FindSession(2).has_value());
    // The same request again must fail, as the number is no longer in use.
    EXPECT_EQ(a.Status(0xC3DE, Instr(18, 0xC3DE).U32(6, 2)), static_cast<std::uint32_t>(kNoSuchConnection));
}

TEST_F(ServerRequests, MessagesAreKeptPerConnectionCutAt80) {
    Client a = Admin();
    const std::string hundred(100, 'x');
    EXPECT_EQ(a.Status(0xCBDE, Instr(98, 0xCBDE).U32(6, 2).Text(10, 80, "Closing at noon")), 0u);
    // The second message must not replace the first: both are kept, in the order sent.
    EXPECT_EQ(a.Status(0xCBDE, Instr(98, 0xCBDE).U32(6, 2).Text(10, 80, hundred)), 0u);
    EXPECT_EQ(aurora->Messages(2), (std::vector<std::string>{"Closing at noon", std::string(80, 'x')}));
    EXPECT_TRUE(aurora->Messages(3).empty());
    EXPECT_EQ(a.Status(0xCBDE, Instr(98, 0xCBDE).U32(6, 44).Text(10, 80, "nobody")),
              static_cast<std::uint32_t>(kNoSuchConnection));
}

TEST_F(ServerRequests, RebootAnnouncementWaitsForTheLastConnection) {
    Client a = Admin();
    // The new address is only stored for now. It takes effect with the restart, which is why it is
    // checked after that.
    aurora->SetPendingIp({{127, 0, 10, 99}, {255, 0, 0, 0}, {127, 0, 0, 1}, "AURORA", "new.test"});
    // States 0 and 3 are accepted but do not ask for a reboot. The state is sent twice, as
    // sub-function and as the word at 10, and both must agree.
    for (std::uint16_t state : {0, 3}) {
        a.Send(0xC7DE, Instr(20, 0xC7DE, state).U32(6, conn).U16(10, state));
        EXPECT_EQ(GetU32(a.ReadAt(0x0800, 4), 0), 0u);
    }
    // State 2 announces the reboot. It is accepted while three connections are open and then waits
    // for them to close.
    a.Send(0xC7DE, Instr(20, 0xC7DE, 2).U32(6, conn).U16(10, 2));
    aurora->CloseSession(2);
    aurora->CloseSession(3);
    EXPECT_EQ(aurora->RebootCount(), 0);  // the console's own connection is still there
    aurora->CloseSession(conn);
    EXPECT_EQ(aurora->RebootCount(), 1);
    EXPECT_TRUE(aurora->Rebooting());
    Bytes out(4);
    // Read with connection 0, as no session is left by now.
    EXPECT_EQ(aurora->Read(0, 0x1800, out), -EIO);  // down while restarting
    clock.Advance(5000);
    EXPECT_FALSE(aurora->Rebooting());
    EXPECT_EQ(aurora->Ip().address, (std::array<std::uint8_t, 4>{127, 0, 10, 99}));
    Bytes info(194);
    ASSERT_EQ(aurora->Read(0, 0x0400, info), 194);
    // The clock has moved 5000 ms since the last connection closed, and the up time is exactly
    // that: it counts from the start of the restart, not from its end.
    EXPECT_EQ(GetU32(info, 170), 5000u);  // up time from the restart
}

TEST_F(ServerRequests, RemoteConsoleRecordsThatDisagreeAreRefused) {
    Client a = Admin();
    // Three different reasons to refuse: the two states differ, they agree on 4, which is no
    // accepted state, and the connection named is not in use.
    EXPECT_EQ(a.Status(0xC7DE, Instr(20, 0xC7DE, 2).U32(6, conn).U16(10, 1)), static_cast<std::uint32_t>(kBadRequest));
    EXPECT_EQ(a.Status(0xC7DE, Instr(20, 0xC7DE, 4).U32(6, conn).U16(10, 4)), static_cast<std::uint32_t>(kBadRequest));
    EXPECT_EQ(a.Status(0xC7DE, Instr(20, 0xC7DE, 2).U32(6, 45).U16(10, 2)), static_cast<std::uint32_t>(kNoSuchConnection));
    // An announced reboot would only happen once the last connection is gone, so all three have to
    // be closed before the count proves anything.
    aurora->CloseSession(2);
    aurora->CloseSession(3);
    aurora->CloseSession(conn);
    EXPECT_EQ(aurora->RebootCount(), 0);  // none of them asked for a reboot
}

TEST_F(ServerRequests, LastErrorIsDecimalTextOfTheConnectionsLastFailure) {
    Client a = Admin();
    // Before any failure the text is "0", not an empty string.
    EXPECT_EQ(TextAt(a.ReadAt(0xFC00, 32), 0, 32), "0");
    a.Status(0x9BDE, Instr(12, 0x9BDE).U32(6, 999));
    EXPECT_EQ(TextAt(a.ReadAt(0xFC00, 32), 0, 32), std::to_string(kNoSuchVolume));
    // This is where it differs from the status at 0x0800, which shows the outcome of the latest
    // request, successes too.
    a.Status(0xB3DE, Instr(10, 0xB3DE).U32(6, 1));  // a success does not clear it
    EXPECT_EQ(TextAt(a.ReadAt(0xFC00, 32), 0, 32), std::to_string(kNoSuchVolume));
}

TEST_F(ServerRequests, MicrosoftOpenReadsAndExtendedInformation) {
    Client a = Admin();
    // Repeated reads at code 1 must not disturb the text read afterwards at 0x3C00.
    for (int i = 0; i < 5; ++i) a.ReadAt(1, 256);
    EXPECT_EQ(TextAt(a.ReadAt(0x3C00, 80), 0, 80), "Nimbrel optical server, 2 jukeboxes, Mirrorplex on E:");
}

TEST_F(ServerRequests, IdentityForTheOtherFronts) {
    EXPECT_EQ(aurora->VersionText(), "4.10c");
    EXPECT_EQ(aurora->Comment(), "Nimbrel v4.10c");
    EXPECT_EQ(sim.Find("BOREAS")->VersionText(), "4.00");
    // A server is also found under its other name, in any letter case, and the result is the same
    // engine and not a copy.
    EXPECT_EQ(sim.Find("aurora_nw"), aurora);
    EXPECT_EQ(sim.Find("NOSUCH"), nullptr);
    EXPECT_TRUE(aurora->CheckPassword("ADMIN", "ADMIN"));
    // User names ignore case, but passwords do not: "supervisor" is accepted as a name, while
    // "admin" fails as ADMIN's password.
    EXPECT_TRUE(aurora->CheckPassword("supervisor", "NIMBREL"));
    EXPECT_FALSE(aurora->CheckPassword("ADMIN", "admin"));
    EXPECT_FALSE(aurora->CheckPassword("GUEST", ""));  // no password set: no login
}

}  // namespace
}  // namespace nimbrel::sim::test
