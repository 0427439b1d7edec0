// Long actions seen from the channel: the windows get their chance and an
// overdue action stops only where a request begins, never between an
// instruction and the read that completes it.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "common/error.h"
#include "common/long_action.h"
#include "common/texts.h"
#include "netmgt/channel.h"
#include "netmgt/server_table.h"
#include "tests/netmgt/netmgt_fixture.h"
#include "tests/support/scripted_ui.h"

namespace nimbrel::testing {
namespace {

// Notes how many transfers the channel had made at each chance the windows got.
class PulseUi : public ScriptedUi {
public:
    explicit PulseUi(const RecordingChannel& channel) : channel_(channel) {}
    bool ActionPulse(const ActionProgress&) override {
        at.push_back(channel_.Transfers().size());
        return false;
    }
    std::vector<std::size_t> at;

private:
    const RecordingChannel& channel_;
};

class ActionBoundTest : public NetMgtTest {
protected:
    void TearDown() override {
        SetActionBoundForTests(0);
        NetMgtTest::TearDown();
    }
    std::int32_t Handle() { return ServerStructure[1].ProtocolHandle; }
    static void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(kPulseMilliseconds + 5)); }
};

TEST_F(ActionBoundTest, WindowsRunBetweenRequestsOnlyAndOnlyInsideAnAction) {
    PulseUi ui(channel);
    std::uint8_t record[12] = {}, reply[4] = {};
    Pause();
    NetMgt_SendInstruction(Handle(), 0x9BDE, record, "outside");  // no action: nothing runs
    NetMgt_ReadResult(Handle(), 0x0800, reply, "outside");
    const std::size_t beforeInstruction = channel.Transfers().size();
    std::size_t beforeQuery = 0;
    {
        LongAction action("fill", LongAction::Stoppable);
        Pause();
        NetMgt_SendInstruction(Handle(), 0x9BDE, record, "instruction");  // a chance before it
        Pause();
        NetMgt_ReadResult(Handle(), 0x0800, reply, "its reply");  // none: same request
        beforeQuery = channel.Transfers().size();
        Pause();
        NetMgt_ReadResult(Handle(), 0x2000, reply, "query");  // a chance before it
    }
    EXPECT_EQ(ui.at, (std::vector<std::size_t>{beforeInstruction, beforeQuery}));
}

// Past the bound an action that must finish stops before its next request's
// write (text 280, ETIMEDOUT); the reply of an instruction already sent is
// still read. A stoppable action is only asked to stop.
TEST_F(ActionBoundTest, OverdueStopsWhereARequestBegins) {
    PulseUi ui(channel);
    std::uint8_t record[12] = {}, reply[4] = {};
    SetActionBoundForTests(20);
    {
        LongAction save("save", LongAction::MustFinish);
        NetMgt_SendInstruction(Handle(), 0x9BDE, record, "first step");
        Pause();
        EXPECT_NO_THROW(NetMgt_ReadResult(Handle(), 0x0800, reply, "its reply"));
        const std::size_t before = channel.Transfers().size();
        try {
            NetMgt_SendInstruction(Handle(), 0x9BDE, record, "second step");
            ADD_FAILURE() << "an overdue action went on";
        } catch (const RaisedError& e) {
            EXPECT_EQ(e.Number(), ETIMEDOUT);
            EXPECT_EQ(e.Source(), LoadText(1848));
            EXPECT_EQ(e.Description(), ActionOverdueText());
        }
        EXPECT_EQ(channel.Transfers().size(), before);  // nothing of the second step went out
        {
            LongAction fill("fill", LongAction::Stoppable);
            EXPECT_NO_THROW(NetMgt_ReadResult(Handle(), 0x2000, reply, "query"));
            EXPECT_TRUE(ActionStopped());
        }
        EXPECT_FALSE(ActionStopped());
        EXPECT_THROW(NetMgt_ReadResult(Handle(), 0x2000, reply, "query"), RaisedError);
    }
    EXPECT_NO_THROW(NetMgt_ReadResult(Handle(), 0x2000, reply, "no action"));
}

}  // namespace
}  // namespace nimbrel::testing
