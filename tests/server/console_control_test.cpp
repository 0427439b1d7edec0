// Control commands about remote consoles and visitors, without sockets.
#include <gtest/gtest.h>

#include "server/daemon/control_commands.h"

namespace nimbrel::sim {
namespace {

// Commands are checked on two sides: the text they answer and the sessions the engine then holds.
TEST(ConsoleControl, StatesAndVisitorsThroughTheControlWords) {
    SwitchableClock clock;
    Simulator simulator(clock);
    simulator.LoadDefaultScenario();
    ControlCommands commands(simulator, clock);
    // The lower-case name reaches the same server that Find returns for "AURORA".
    EXPECT_EQ(commands.Execute("console-states aurora"), "OK 0 states");
    ServerEngine* aurora = simulator.Find("AURORA");
    // The scenario may bring sessions of its own, so later counts are compared with this one.
    const std::size_t before = aurora->Sessions().size();
    EXPECT_EQ(commands.Execute("visitors AURORA 2 60000"), "OK");
    EXPECT_EQ(aurora->Sessions().size(), before + 2);
    EXPECT_NE(commands.Execute("sessions AURORA").find("user=VISITOR2"), std::string::npos);
    EXPECT_EQ(commands.Execute("visitors AURORA off"), "OK");
    EXPECT_EQ(aurora->Sessions().size(), before);
    for (const std::string bad : {"console-states", "console-states NOSUCH", "console-states AURORA x",
                                  "visitors AURORA", "visitors AURORA 2", "visitors AURORA -1 100",
                                  "visitors AURORA 2 0", "visitors AURORA two 100", "visitors AURORA 99999 100"}) {
        // rfind with position 0 tests for a prefix: it returns 0 only if the answer begins with
        // "ERROR".
        EXPECT_EQ(commands.Execute(bad).rfind("ERROR", 0), 0u) << bad;
    }
    // None of the refused commands may have left visitors behind.
    EXPECT_EQ(aurora->Sessions().size(), before);
}

}  // namespace
}  // namespace nimbrel::sim
