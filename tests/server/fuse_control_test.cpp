// The control commands against the embedded scenario, without sockets.
#include <gtest/gtest.h>

#include "server/daemon/control_commands.h"

namespace nimbrel::sim {
namespace {

class ControlCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        simulator_.LoadDefaultScenario();
        ASSERT_GT(simulator_.Count(), 0u);
        server_ = simulator_.Servers().front()->Name();
    }
    SwitchableClock clock_;
    Simulator simulator_{clock_};
    ControlCommands commands_{simulator_, clock_};
    std::string server_;
};

TEST_F(ControlCommandsTest, ClockFreezesStepsAndRunsFree) {
    std::string frozen = commands_.Execute("clock freeze");
    ASSERT_EQ(frozen.rfind("OK frozen now=", 0), 0u) << frozen;
    std::int64_t at = std::stoll(frozen.substr(std::string("OK frozen now=").size()));
    EXPECT_EQ(commands_.Execute("clock step 1500"), "OK frozen now=" + std::to_string(at + 1500));
    EXPECT_EQ(clock_.NowMs(), at + 1500);
    EXPECT_EQ(commands_.Execute("clock free").rfind("OK free now=", 0), 0u);
    EXPECT_FALSE(clock_.Frozen());
    EXPECT_GE(clock_.NowMs(), at + 1500);  // freeing never goes back in time
}

TEST_F(ControlCommandsTest, FaultsLandOnTheEngine) {
    EXPECT_EQ(commands_.Execute("fault " + server_ + " delay 25"), "OK read=off write=off delay=25 vanished=no");
    EXPECT_EQ(commands_.Execute("FAULT " + server_ + " write on"), "OK read=off write=on delay=25 vanished=no");
    Faults f = simulator_.Find(server_)->GetFaults();
    EXPECT_TRUE(f.failWrites);
    EXPECT_EQ(f.delayMs, 25);
    commands_.Execute("fault " + server_ + " vanish");
    EXPECT_TRUE(simulator_.Find(server_)->GetFaults().vanished);
    EXPECT_EQ(commands_.Execute("fault " + server_ + " clear"), "OK read=off write=off delay=0 vanished=no");
}

TEST_F(ControlCommandsTest, BadCommandsAnswerErrorAndChangeNothing) {
    const std::vector<std::string> bad = {
        "", "bogus", "fault", "fault NOSUCHSERVER read on", "fault " + server_ + " read maybe",
        "fault " + server_ + " delay -5", "clock step x", "clock sideways",
        "connect " + server_ + " USER 127.0.0.5 appletalk", "disconnect " + server_ + " 65000",
        "messages " + server_ + " x", "sessions", "reboot",
    };
    for (const auto& line : bad) {
        std::string answer = commands_.Execute(line);
        EXPECT_EQ(answer.rfind("ERROR", 0), 0u) << "'" << line << "' -> " << answer;
    }
    EXPECT_EQ(commands_.Execute("fault " + server_), "OK read=off write=off delay=0 vanished=no");
}

TEST_F(ControlCommandsTest, OtherPartsAnswerTheWordsTheyKnow) {
    commands_.AddExtension([](const std::vector<std::string>& w) -> std::optional<std::string> {
        if (w[0] == "connections") return std::string("pid=1 server=X\npid=2 server=Y\n");
        if (w[0] == "datagram-faults") return std::string("OK drop=0");
        return std::nullopt;
    });
    EXPECT_EQ(commands_.Execute("connections"), "OK\npid=1 server=X\npid=2 server=Y");
    EXPECT_EQ(commands_.Execute("datagram-faults A"), "OK drop=0");
    EXPECT_EQ(commands_.Execute("nothing").rfind("ERROR unknown command", 0), 0u);
}

}  // namespace
}  // namespace nimbrel::sim
