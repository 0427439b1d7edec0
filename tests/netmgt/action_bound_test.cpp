// Long actions seen from the channel: the windows get their chance and an
// overdue action stops only where a request begins, never between an
// instruction and the read that completes it.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <chrono>
#include <thread>
#include <vector>

#include "common/error.h"
#include "common/long_action.h"
#include "common/slow_transfer.h"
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

// Counts the windows' chances (the channel may be busy on another thread meanwhile).
class CountingUi : public ScriptedUi {
public:
    bool ActionPulse(const ActionProgress&) override {
        ++pulses;
        return false;
    }
    std::size_t pulses = 0;
};

// Every read takes readMs; notes the thread each one ran on.
class SlowBackend : public ChannelBackend {
public:
    SlowBackend(ChannelBackend& inner, int readMs) : inner_(inner), readMs_(readMs) {}
    std::int32_t Open(const std::string& path, int& error) override { return inner_.Open(path, error); }
    std::int64_t ReadAt(std::int32_t h, std::uint32_t offset, std::span<std::uint8_t> out, int& error) override {
        threads.push_back(std::this_thread::get_id());
        std::this_thread::sleep_for(std::chrono::milliseconds(readMs_));
        return inner_.ReadAt(h, offset, out, error);
    }
    std::int64_t WriteAt(std::int32_t h, std::uint32_t offset, std::span<const std::uint8_t> data,
                         int& error) override {
        return inner_.WriteAt(h, offset, data, error);
    }
    void Flush(std::int32_t h) override { inner_.Flush(h); }
    int Close(std::int32_t h) override { return inner_.Close(h); }
    std::vector<std::thread::id> threads;

private:
    ChannelBackend& inner_;
    int readMs_;
};

// On a slow link the windows keep running inside a transfer too: after one
// slow transfer the next ones run off this thread, still one at a time and
// in order, while the windows get their chances; outside an action, or on a
// quick link, every transfer stays on this thread.
TEST_F(ActionBoundTest, SlowTransfersLeaveTheWindowsRunning) {
    struct Case {
        const char* name;
        bool inAction;
        int readMs;
        std::vector<bool> offThread;  // per query
    };
    const Case cases[] = {
        {"slow link in an action", true, 4 * kSlowTransferMs, {false, true, true}},
        {"quick link in an action", true, 0, {false, false, false}},
        {"slow link outside an action", false, 4 * kSlowTransferMs, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingUi ui;
        SlowBackend slow(channel, c.readMs);
        const std::size_t readsBefore = channel.Reads().size();
        SetChannelBackend(&slow);
        std::uint8_t reply[4] = {};
        std::vector<std::size_t> pulsesBefore;
        {
            std::optional<LongAction> action;
            if (c.inAction) action.emplace("fill", LongAction::Stoppable);
            for (std::size_t i = 0; i < c.offThread.size(); ++i) {
                pulsesBefore.push_back(ui.pulses);
                NetMgt_ReadResult(Handle(), 0x2000, reply, "query");
            }
        }
        SetChannelBackend(&channel);
        ASSERT_EQ(slow.threads.size(), c.offThread.size());
        for (std::size_t i = 0; i < c.offThread.size(); ++i) {
            EXPECT_EQ(slow.threads[i] != std::this_thread::get_id(), c.offThread[i]) << "query " << i;
            // A transfer off this thread is waited out with the windows running.
            const std::size_t after = i + 1 < pulsesBefore.size() ? pulsesBefore[i + 1] : ui.pulses;
            if (c.offThread[i]) {
                EXPECT_GE(after - pulsesBefore[i], 2u) << "query " << i;
            }
        }
        EXPECT_EQ(channel.Reads().size() - readsBefore, c.offThread.size());
    }
}

}  // namespace
}  // namespace nimbrel::testing
