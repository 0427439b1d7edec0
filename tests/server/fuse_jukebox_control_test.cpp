// The control commands that force jukebox and Mirrorplex failures, seen
// through the protocol file as a console would see them.
#include <gtest/gtest.h>

#include "server/daemon/control_commands.h"
#include "server/daemon/jukebox_control.h"
#include "tests/server/engine_test_support.h"

namespace nimbrel::sim::test {
namespace {

// Drives the engine from two sides: client instructions go through the protocol file offsets,
// while faults go in as text through commands, both on the same sim. Time passes only when a test
// calls clock.Advance, so the tests can force a fault at a chosen point of a running copy, scan or
// swap.
class JukeboxControl : public DefaultScenario {
protected:
    // The qualified name is needed, since inside this class plain JukeboxControl means the
    // fixture. Members are built before the constructor body runs, so commands is ready here
    // although it is declared further down.
    JukeboxControl() { commands.AddExtension(nimbrel::sim::JukeboxControl(sim)); }
    // Returns the 16-bit result at offset 10 of the reply: 0 when the copy started, 39 when the
    // space does not suffice.
    std::uint16_t MirrorStart(std::uint32_t volume) {
        Client a = Admin();
        a.Send(0xDBDE, Instr(20, 0xDBDE, 0).U32(6, volume));
        return GetU16(a.ReadAt(0xDBDE, 20), 10);
    }
    std::uint32_t ScanStart(std::uint32_t j, std::uint16_t first, std::uint16_t last) {
        return Admin().Status(0xE400, Instr(20, 0xE400).U32(8, j).U16(12, first).U16(14, last), 12);
    }
    // For a scan from shelf 1, byte n - 1 of the reply belongs to shelf n, and the 32-bit value at
    // offset 160 is the controller error.
    Bytes ScanStatus(std::uint32_t j, std::uint16_t first, std::uint16_t last) {
        Client a = Admin();
        a.Send(0xE400, Instr(20, 0xE400, 2).U32(8, j).U16(12, first).U16(14, last));
        return a.ReadAt(0xEC00, 168);
    }
    // The position of jukebox 1 matches the size of its output file in bytes, which the shrink
    // test relies on.
    std::uint32_t SwapPosition() {
        Client a = Admin();
        a.Send(0xF800, Instr(16, 0xF800, 1).U32(8, 1));
        return GetU32(a.ReadAt(0x0800, 20), 4);
    }

    // Must stay above commands, which takes it as an argument, because members are built in
    // declaration order.
    SwitchableClock unused;
    ControlCommands commands{sim, unused};
};

TEST_F(JukeboxControl, BadCommandsAreRefusedWithTheirUsage) {
    struct Case { const char* line; const char* answerStart; } cases[] = {
        {"mirror-space AURORA E", "ERROR usage: mirror-space"},
        {"mirror-space AURORA EE 5", "ERROR usage: mirror-space"},
        {"mirror-space AURORA Q 5", "ERROR AURORA has no Mirrorplex drive Q"},
        {"mirror-space NOSUCH E 5", "ERROR no server 'NOSUCH'"},
        {"mirror-fail AURORA", "ERROR no Mirrorplex copy runs"},
        {"mirror-progress AURORA 40000", "ERROR usage: mirror-progress"},
        {"scan-error AURORA 0 5", "ERROR usage: scan-error"},
        {"scan-error AURORA 3 5", "ERROR AURORA has no such jukebox"},
        {"shelf-error AURORA 1 101 5", "ERROR AURORA has no such jukebox or shelf"},
        {"shelf-error AURORA 1 1 256", "ERROR usage: shelf-error"},
        {"swap-output AURORA 1 shrink", "ERROR usage: swap-output"},
        {"swap-output AURORA 1 explode", "ERROR usage: swap-output"},
        {"swap-output AURORA 1 vanish", "ERROR no swap test output for jukebox 1"},
    };
    for (const auto& c : cases) {
        const std::string answer = commands.Execute(c.line);
        // Searching backwards from position 0 can match only at the start, so the rest of a usage
        // text is free to change.
        EXPECT_EQ(answer.rfind(c.answerStart, 0), 0u) << c.line << " -> " << answer;
    }
}

TEST_F(JukeboxControl, MirrorplexSpaceFailureAndProgress) {
    // Lower-case names for server and drive are accepted too.
    ASSERT_EQ(commands.Execute("mirror-space aurora e 10"), "OK");
    EXPECT_EQ(MirrorStart(4), 39);  // REFLIB needs 600 MB
    ASSERT_EQ(commands.Execute("mirror-space AURORA E 2000000"), "OK");
    // The copy has to be running here, because mirror-fail is refused when there is none.
    ASSERT_EQ(MirrorStart(4), 0);
    ASSERT_EQ(commands.Execute("mirror-progress AURORA 120"), "OK");
    clock.Advance(1000);
    EXPECT_EQ(aurora->FindVolume(4)->copyProgress, 120);
    ASSERT_EQ(commands.Execute("mirror-fail AURORA"), "OK");
    // Taken by value, so both checks look at the same moment.
    const Volume v = *aurora->FindVolume(4);
    EXPECT_EQ(v.copyProgress, -1);
    EXPECT_EQ(v.flags & 0x40, 0);
    clock.Advance(120000);
    EXPECT_EQ(aurora->FindVolume(4)->flags & 0x20, 0);  // a failed copy never completes
}

TEST_F(JukeboxControl, ScanStopsWithTheControllerErrorUntilTheNextStart) {
    ASSERT_EQ(ScanStart(1, 1, 10), 0u);
    // Lets the scan get under way, so the error strikes between shelves 1 and 10.
    clock.Advance(3000);
    ASSERT_EQ(commands.Execute("scan-error AURORA 1 17"), "OK");
    Bytes r = ScanStatus(1, 1, 10);
    EXPECT_EQ(GetU32(r, 160), 17u);
    clock.Advance(20000);
    r = ScanStatus(1, 1, 10);
    EXPECT_EQ(r[5], 255);  // the controller stopped before shelf 6
    ASSERT_EQ(commands.Execute("shelf-error AURORA 1 2 21"), "OK");
    // A new start clears the controller error 17, but the error set for shelf 2 stays and shows up
    // as 21 in byte 1.
    ASSERT_EQ(ScanStart(1, 1, 3), 0u);
    clock.Advance(5000);
    r = ScanStatus(1, 1, 3);
    EXPECT_EQ(GetU32(r, 160), 0u);
    EXPECT_EQ(r[1], 21);
}

TEST_F(JukeboxControl, SwapOutputShrinksVanishesAndComesBack) {
    Client a = Admin();
    a.Send(0xF800, Instr(16, 0xF800).U32(8, 1));
    ASSERT_EQ(GetI32(a.ReadAt(0x0800, 60), 0), 0);
    clock.Advance(10000);
    // The output must be longer than 100 bytes first, or cutting it to 20 would prove nothing.
    ASSERT_GT(SwapPosition(), 100u);
    ASSERT_EQ(commands.Execute("swap-output AURORA 1 shrink 20"), "OK");
    EXPECT_EQ(aurora->ShareFileContent("JBTEST/JB1.LOG")->size(), 20u);
    // Read before the clock moves, so the position is exactly 20.
    EXPECT_EQ(SwapPosition(), 20u);
    clock.Advance(2000);
    EXPECT_GT(SwapPosition(), 20u);  // and grows again from there
    ASSERT_EQ(commands.Execute("swap-output AURORA 1 vanish"), "OK");
    EXPECT_FALSE(aurora->ShareFileContent("JBTEST/JB1.LOG"));
    ASSERT_EQ(commands.Execute("swap-output AURORA 1 restore"), "OK");
    EXPECT_TRUE(aurora->ShareFileContent("JBTEST/JB1.LOG"));
}

TEST_F(JukeboxControl, MailSlotIsReplacedOrEmptied) {
    ASSERT_EQ(commands.Execute("mail-slot AURORA 1"), "OK");
    // Jukebox numbers in commands count from 1, so jukebox 1 is element 0. Without names the slot
    // is emptied.
    EXPECT_TRUE(aurora->Jukeboxes()[0].mailSlot.empty());
    ASSERT_EQ(commands.Execute("mail-slot AURORA 2 ONE TWO"), "OK");
    EXPECT_EQ(aurora->Jukeboxes()[1].mailSlot, (std::vector<std::string>{"ONE", "TWO"}));
}

}  // namespace
}  // namespace nimbrel::sim::test
