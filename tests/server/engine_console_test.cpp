// What the remote console leaves on a server (announced states) and the other
// workstations that come and go on the clock.
#include "tests/server/engine_test_support.h"

#include <algorithm>

namespace nimbrel::sim::test {
namespace {

class ConsoleActivity : public DefaultScenario {
protected:
    // The state travels twice in the record, as the argument of Instr and again at offset 10.
    // Passing different values for the two lets a test build a contradictory record.
    std::uint32_t Announce(std::uint32_t number, std::uint16_t state, std::uint16_t again) {
        return Admin().Status(0xC7DE, Instr(20, 0xC7DE, state).U32(6, number).U16(10, again));
    }
    // Sorted so that the checks do not depend on session order. The order is that of text:
    // VISITOR10 would come before VISITOR2.
    std::vector<std::string> Visitors() {
        std::vector<std::string> names;
        for (const auto& s : aurora->Sessions())
            if (s.userName.rfind("VISITOR", 0) == 0) names.push_back(s.userName);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ConsoleActivity, AcceptedStatesAreRecordedInOrderRefusedOnesAreNot) {
    EXPECT_EQ(Announce(conn, 0, 0), kDone);
    EXPECT_EQ(Announce(conn, 3, 3), kDone);
    EXPECT_EQ(Announce(conn, 3, 1), kBadRequest);      // the two copies differ
    EXPECT_EQ(Announce(conn, 4, 4), kBadRequest);      // no such state
    EXPECT_EQ(Announce(49, 1, 1), kNoSuchConnection);  // not a connection in use
    EXPECT_EQ(Announce(conn, 1, 1), kDone);
    // Three of the six announcements were accepted, and they are kept in order of arrival: 0, 3,
    // 1.
    const auto states = aurora->ConsoleStates();
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0].state, 0);
    EXPECT_EQ(states[1].state, 3);
    EXPECT_EQ(states[2].state, 1);
    for (const auto& s : states) EXPECT_EQ(s.connection, conn);
}

TEST_F(ConsoleActivity, RebootStateWaitsForTheLastConnection) {
    const auto before = aurora->RebootCount();
    // State 2 asks for a reboot, which is accepted at once but carried out later.
    EXPECT_EQ(Announce(conn, 2, 2), kDone);
    aurora->Tick();
    EXPECT_EQ(aurora->RebootCount(), before);  // MARY and the others still there
    // Closing the last session triggers the reboot by itself; no further Tick is needed.
    for (const auto& s : aurora->Sessions()) aurora->CloseSession(s.connectionNumber);
    EXPECT_EQ(aurora->RebootCount(), before + 1);
}

TEST_F(ConsoleActivity, VisitorsArriveSpreadAndAreReplacedOnTheClock) {
    const std::size_t others = aurora->Sessions().size();
    // With three visitors and a stay of 30000 ms the departures are spread a third apart, at
    // 10000, 20000 and 30000.
    aurora->SetVisitors(3, 30000);
    EXPECT_EQ(Visitors(), (std::vector<std::string>{"VISITOR1", "VISITOR2", "VISITOR3"}));
    clock.Advance(10000);  // the first leaves after a third of its stay
    EXPECT_EQ(Visitors(), (std::vector<std::string>{"VISITOR2", "VISITOR3", "VISITOR4"}));
    // Passes the departures at 20000 and 30000, so VISITOR5 and VISITOR6 replace 2 and 3. VISITOR4
    // came at 10000 and stays until 40000.
    clock.Advance(20000);
    EXPECT_EQ(Visitors(), (std::vector<std::string>{"VISITOR4", "VISITOR5", "VISITOR6"}));
    EXPECT_EQ(aurora->Sessions().size(), others + 3);
    // A long step replaces each visitor once, not once per period missed.
    clock.Advance(3000000);
    EXPECT_EQ(Visitors().size(), 3u);
    // A count of zero sends the present visitors away at once, without waiting for the clock.
    aurora->SetVisitors(0, 1);
    EXPECT_TRUE(Visitors().empty());
    EXPECT_EQ(aurora->Sessions().size(), others);
}

TEST_F(ConsoleActivity, AVisitorsNumberTakenByAnotherIsNotDropped) {
    aurora->SetVisitors(1, 1000);
    // Assumes that the newest session is last in the list; the assertion on the user name below
    // confirms it.
    const std::uint32_t number = aurora->Sessions().back().connectionNumber;
    auto visitor = aurora->FindSession(number);
    ASSERT_TRUE(visitor && visitor->userName == "VISITOR1");
    aurora->CloseSession(number);
    const std::uint32_t mine = aurora->OpenSession("JOHN", "127.0.0.9", kSessionNetWare);
    // The test proves something only if JOHN really received the visitor's old number, hence
    // ASSERT.
    ASSERT_EQ(mine, number);
    // The visitor's stay ends now. Closing by number alone would throw JOHN out, so the engine has
    // to see that the number changed hands; the next visitor still arrives.
    clock.Advance(1000);
    ASSERT_TRUE(aurora->FindSession(mine));
    EXPECT_EQ(aurora->FindSession(mine)->userName, "JOHN");
    EXPECT_EQ(Visitors(), (std::vector<std::string>{"VISITOR2"}));
}

TEST(ScaleScenario, ConnectionsScenarioLoadsWithTwoHundredFortyNineOthers) {
    ManualClock clock;
    Simulator sim(clock);
    sim.LoadScenarioFile(std::string(NIMBREL_SOURCE_DIR) + "/server/scenario/scale-connections.json");
    ServerEngine* myriad = sim.Find("MYRIAD");
    ASSERT_NE(myriad, nullptr);
    EXPECT_EQ(myriad->Sessions().size(), 249u);
    // The 249 loaded sessions leave number 1 free. This one is the 250th and fills the server, so
    // the next OpenSession returns 0, which is never a valid number here.
    EXPECT_EQ(myriad->OpenSession("SUPERVISOR", "127.0.0.1", kSessionMicrosoft), 1u);
    EXPECT_EQ(myriad->OpenSession("STAFF01", "127.0.0.2", kSessionNetWare), 0u);  // full
}

}  // namespace
}  // namespace nimbrel::sim::test
