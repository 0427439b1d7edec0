/*
 * Drives the three steps of a DatagramStation, dispatch, send and receive, either directly or
 * through TimerPhase, which runs one step per tick in that order. Datagrams come from FakeSockets,
 * pass the checks of ReceiveStep into receiveQueue, and reach the window when DispatchStep takes
 * them out. FakeWindow records what it is told, and ScriptedUi supplies answers that must be
 * queued before a box opens. Further tests cover batch limits, the time budget, fatal socket
 * errors and ticks that arrive while a box is open.
 */
#include "datagram/steps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "datagram/requests.h"
#include "tests/datagram/fake_sockets.h"
#include "tests/datagram/tarlow_texts.h"
#include "tests/support/scripted_ui.h"

namespace dg = nimbrel::datagram;
namespace p = nimbrel::platform;
using nimbrel::Bytes;
using nimbrel::testing::FakeSockets;
using nimbrel::testing::ScriptedUi;

namespace {

// FakeWindow knows kAlpha and no other address, so a datagram from kStranger stands for a server
// that is not in the list.
const dg::EthernetAddress kAlpha = {0x00, 0xA0, 0xC9, 0x1F, 0x2B, 0x3C};
const dg::EthernetAddress kStranger = {0x00, 0xA0, 0xC9, 0x00, 0x00, 0x09};

// A window with one server, ALPHA, shown in row element 4.
class FakeWindow : public dg::DatagramWindow {
public:
    std::vector<dg::ServerDescription> added;
    // Keeps the calls in order, so a test can check the sequence as well as the calls themselves.
    std::vector<std::string> calls;
    int ended = 0;

    void AddOrUpdateServer(const dg::ServerDescription& d) override { added.push_back(d); }
    // The index, number and row of the one server differ on purpose of the checks: index 0 must
    // become number 1 to find row 4, and only row 4 has the name ALPHA. Mixing up two of them
    // gives -1 or "?".
    int FindServerByEthernet(const dg::EthernetAddress& e) override { return e == kAlpha ? 0 : -1; }
    int FindRowByNumber(int number) override { return number == 1 ? 4 : -1; }
    std::string RowServerName(int row) override { return row == 4 ? "ALPHA" : "?"; }
    void ClearServerList() override { calls.push_back("clear"); }
    void QueueFindServers() override { calls.push_back("find"); }
    void QueueReboot(int row) override { calls.push_back("reboot " + std::to_string(row)); }
    void EndProgram() override { ++ended; }
};

// Direction and command are free parameters, so tests can also build well-formed descriptions
// whose direction does not suit the command.
Bytes Description(std::uint8_t direction, std::uint8_t command, const dg::EthernetAddress& e) {
    dg::ServerDescription s;
    s.header = dg::Header{direction, command, 2, e};
    s.ipAddress = {127, 0, 0, 2};
    s.serverName = "ALPHA";
    return dg::EncodeServerDescription(s);
}

class DatagramSteps : public ::testing::Test {
protected:
    void SetUp() override {
        nimbrel::testing::InstallTarlowTexts();
        station.sockets.api = &fake;
        station.sockets.settings.port = 5999;
        station.sockets.settings.broadcastAddress = {127, 255, 255, 255};
        // The steps need open sockets. Opening here also means that what a test finds in the
        // fake's created and non-blocking lists already includes this call.
        ASSERT_TRUE(dg::OpenDatagramSockets(station.sockets));
    }
    // Puts the datagram straight into the queue, past the checks of ReceiveStep, so a test sees
    // the decisions of DispatchStep alone.
    void Dispatch(const Bytes& d) {
        ASSERT_TRUE(station.receiveQueue.Queue(d));
        dg::DispatchStep(station, window);
    }
    FakeSockets fake;
    ScriptedUi ui;
    FakeWindow window;
    dg::DatagramStation station;
};

}  // namespace

TEST_F(DatagramSteps, TicksDispatchThenSendThenReceive) {
    // Work for sending and receiving is ready before the first tick, so each check below shows
    // that a tick ran its own step and left the other work alone.
    dg::QueueFindServersRequest(station.sendQueue);
    fake.incoming.push_back({Description('R', 1, kAlpha)});
    dg::TimerPhase(station, window);  // dispatch: nothing received yet
    EXPECT_TRUE(fake.sent.empty());
    EXPECT_EQ(fake.receives, 0);
    dg::TimerPhase(station, window);  // send
    ASSERT_EQ(fake.sent.size(), 1u);
    EXPECT_EQ(fake.sent[0], dg::EncodeFindRequest());
    EXPECT_EQ(fake.sentTo[0].address, (std::array<std::uint8_t, 4>{127, 255, 255, 255}));
    EXPECT_EQ(fake.sentTo[0].port, 5999);
    EXPECT_TRUE(window.added.empty());
    dg::TimerPhase(station, window);  // receive
    // The receive tick only queues the answer. The window hears of it one tick later, when the
    // phase has come round to dispatch.
    EXPECT_EQ(station.receiveQueue.Count(), 1);
    EXPECT_TRUE(window.added.empty());
    dg::TimerPhase(station, window);  // dispatch
    ASSERT_EQ(window.added.size(), 1u);
    EXPECT_EQ(window.added[0].serverName, "ALPHA");
}

TEST_F(DatagramSteps, ReceiveKeepsOnlyValidDatagrams) {
    Bytes good = Description('R', 1, kAlpha);
    Bytes badSum = good;
    // One bit changes after the checksum was stored, so the content no longer fits its sum.
    badSum[20] ^= 1;
    Bytes wrongSignature = good;
    wrongSignature[0] = 'X';
    // The sum is stored again after the change, leaving the signature as the only reason to refuse
    // this datagram.
    dg::StoreChecksum(wrongSignature);
    // This one gets a proper header and checksum, so its length of 81 bytes is what must get it
    // refused.
    Bytes tooLong(81, 0);
    dg::BuildDatagramHeader(tooLong, 1, 2);
    dg::StoreChecksum(tooLong);
    Bytes highByteFirst = good;
    std::swap(highByteFirst[56], highByteFirst[57]);
    // The good datagram comes last. Taking it first from the queue and finding the queue empty
    // afterwards proves that the five before it left nothing behind.
    for (const Bytes& d : {Bytes(good.begin(), good.begin() + 11), badSum, wrongSignature, tooLong, highByteFirst,
                           good}) {
        fake.incoming.push_back({d});
        dg::ReceiveStep(station, window);
    }
    Bytes kept;
    ASSERT_TRUE(station.receiveQueue.Take(kept));
    EXPECT_EQ(kept, good);
    EXPECT_TRUE(station.receiveQueue.Empty());
    EXPECT_TRUE(ui.Boxes().empty());
}

// A whole network answers one broadcast at once: one receive step takes what
// the socket holds up to the queue's free places, one dispatch step shows it
// all, and the rest waits in the socket for the next round. Sending keeps its
// pace of one datagram per three ticks.
TEST_F(DatagramSteps, ManyAnswersAreTakenInBatchesWithoutLoss) {
    constexpr int kAnswers = 300;
    // The queue can hold one datagram fewer than it has entries.
    const int places = dg::kReceiveQueueEntries - 1;
    for (int i = 0; i < kAnswers; ++i) {
        // The counter fills the last two bytes: answer 299 gets 1 and 43, since 256 + 43 = 299.
        dg::EthernetAddress e = {0, 0xA0, 0xC9, 0, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
        fake.incoming.push_back({Description('R', 1, e)});
        if (i % 50 == 0) fake.incoming.push_back({Bytes(5, 'x')});  // foreign: takes no place
    }
    for (int i = 0; i < 3; ++i) dg::QueueFindServersRequest(station.sendQueue);
    dg::ReceiveStep(station, window);
    EXPECT_EQ(station.receiveQueue.Count(), places);
    EXPECT_EQ(station.receiveQueue.FreePlaces(), 0);
    dg::DispatchStep(station, window);
    EXPECT_EQ(window.added.size(), static_cast<std::size_t>(places));
    EXPECT_TRUE(station.receiveQueue.Empty());

    // Nine ticks from here make three rounds of receive, dispatch and send. With the batch already
    // taken, four batches must cover 300 answers, so the queue needs room for at least 75. Three
    // rounds also send exactly the three queued requests.
    station.timerPhase = 2;  // the next tick receives
    for (int tick = 0; tick < 9; ++tick) dg::TimerPhase(station, window);
    ASSERT_EQ(window.added.size(), static_cast<std::size_t>(kAnswers));
    // Only the low byte is compared. It wraps to 0 at answer 256, and the expected value wraps
    // with it, so the order is checked across the whole run.
    for (int i = 0; i < kAnswers; ++i) EXPECT_EQ(window.added[i].header.ethernet[5], static_cast<std::uint8_t>(i));
    EXPECT_EQ(fake.sent.size(), 3u);
    EXPECT_TRUE(ui.Boxes().empty());
}

// A window that is slow to show its rows: a bounded dispatch step stops when
// its time is spent and the next one goes on where it stopped, so every
// answer is shown once, in the order received.
TEST_F(DatagramSteps, ABoundedDispatchStepLeavesTheRestForTheNext) {
    struct SlowWindow : FakeWindow {
        void AddOrUpdateServer(const dg::ServerDescription& d) override {
            FakeWindow::AddOrUpdateServer(d);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    } slow;
    constexpr int kAnswers = 6;
    for (int i = 0; i < kAnswers; ++i)
        ASSERT_TRUE(station.receiveQueue.Queue(Description('R', 1, {0, 0xA0, 0xC9, 0, 0, static_cast<std::uint8_t>(i)})));
    // With 15 ms per row, the first row leaves some of the 20 ms and a second may start; after two
    // rows at least 30 ms have gone. A sleep can last longer than asked, so a single row is
    // accepted too.
    station.dispatchBudget = std::chrono::milliseconds(20);
    dg::DispatchStep(station, slow);
    EXPECT_GE(slow.added.size(), 1u);
    EXPECT_LE(slow.added.size(), 2u);
    EXPECT_EQ(station.receiveQueue.Count(), kAnswers - static_cast<int>(slow.added.size()));
    // The limit on steps ends the loop even if a step shows nothing, so a fault fails the test and
    // does not hang it.
    for (int step = 0; step < kAnswers && !station.receiveQueue.Empty(); ++step) dg::DispatchStep(station, slow);
    ASSERT_EQ(slow.added.size(), static_cast<std::size_t>(kAnswers));
    for (int i = 0; i < kAnswers; ++i) EXPECT_EQ(slow.added[i].header.ethernet[5], static_cast<std::uint8_t>(i));

    // Without a budget one step shows everything queued, however long it takes.
    slow.added.clear();
    // Zero means no time limit: the three rows below take at least 45 ms and still appear in one
    // step.
    station.dispatchBudget = std::chrono::milliseconds(0);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(station.receiveQueue.Queue(Description('R', 1, kAlpha)));
    dg::DispatchStep(station, slow);
    EXPECT_EQ(slow.added.size(), 3u);
}

TEST_F(DatagramSteps, AFloodOfForeignDatagramsDoesNotHoldTheReceiveStep) {
    // Foreign datagrams take no place in the queue, so it never fills up here. Only the limit on
    // reads can end the step while the socket still has data.
    for (int i = 0; i < 5 * dg::kMaxReadsPerStep; ++i) fake.incoming.push_back({Bytes(20, 'x')});
    dg::ReceiveStep(station, window);
    EXPECT_EQ(fake.receives, dg::kMaxReadsPerStep);
    EXPECT_TRUE(station.receiveQueue.Empty());
}

TEST_F(DatagramSteps, NothingWaitingIsQuietAndOtherReceiveErrorsEndTheProgram) {
    dg::ReceiveStep(station, window);  // would block
    EXPECT_EQ(window.ended, 0);
    // An entry with no bytes and an error code makes the fake's receive fail with that error.
    fake.incoming.push_back({{}, p::kWsaENetDown});
    ui.QueueAnswer(nimbrel::kAnswerOk);
    dg::ReceiveStep(station, window);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Cannot receive message (Error 10050).\nClosing application.");
    EXPECT_EQ(ui.Boxes()[0].style, 48);
    EXPECT_EQ(ui.Boxes()[0].title, "System Error");
    EXPECT_EQ(window.ended, 1);
}

TEST_F(DatagramSteps, SendErrorsOtherThanWouldBlockEndTheProgram) {
    dg::QueueFindServersRequest(station.sendQueue);
    dg::QueueFindServersRequest(station.sendQueue);
    // The errors are used one per send. The first is would-block, which must neither show a box
    // nor end the program; the second is fatal.
    fake.sendErrors = {p::kWsaEWouldBlock, p::kWsaENetUnreach};
    dg::SendStep(station, window);
    EXPECT_EQ(window.ended, 0);
    ui.QueueAnswer(nimbrel::kAnswerOk);
    dg::SendStep(station, window);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Cannot send message (Error 10051).\nClosing application.");
    EXPECT_EQ(ui.Boxes()[0].style, 16);
    EXPECT_EQ(window.ended, 1);
    dg::SendStep(station, window);  // empty queue: nothing
    EXPECT_EQ(ui.Boxes().size(), 1u);
}

TEST_F(DatagramSteps, DescriptionsAndAnnouncementsReachTheWindowOthersAreIgnored) {
    struct Case {
        Bytes datagram;
        bool added;
    };
    Bytes shortReply = dg::EncodeStatusReply(1, 2, kAlpha, 0);  // a 15-byte "description"
    // Command 1 is accepted only as a reply 'R' and command 4 only as 'S'; the same commands with
    // the directions swapped are dropped. The short reply has the right direction and command but
    // is too short for a description.
    const std::vector<Case> cases = {
        {Description('R', 1, kAlpha), true},  {Description('S', 4, kAlpha), true},
        {Description('S', 1, kAlpha), false}, {Description('R', 4, kAlpha), false},
        {Description('R', 6, kAlpha), false}, {shortReply, false},
    };
    for (const auto& c : cases) {
        window.added.clear();
        Dispatch(c.datagram);
        EXPECT_EQ(window.added.size(), c.added ? 1u : 0u) << "command " << int(c.datagram[4]) << " "
                                                          << char(c.datagram[3]);
    }
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_TRUE(window.calls.empty());
}

TEST_F(DatagramSteps, SettingsChangedAsksToRebootAndQueuesTheRebootOnYes) {
    // Answering No must leave the window untouched. The second round repeats the datagram with
    // Yes, so the answer alone makes the difference.
    ui.QueueAnswer(nimbrel::kAnswerNo);
    Dispatch(dg::EncodeStatusReply(2, 2, kAlpha, 0));
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text,
              "You must reboot server 'ALPHA' before the new settings will take effect.\n\n"
              "Do you want to reboot the server now ?");
    EXPECT_EQ(ui.Boxes()[0].style, 36);
    EXPECT_EQ(ui.Boxes()[0].defaultAnswer, nimbrel::kAnswerNo);
    EXPECT_EQ(ui.Boxes()[0].title, "Server settings changed");
    EXPECT_TRUE(window.calls.empty());

    ui.QueueAnswer(nimbrel::kAnswerYes);
    Dispatch(dg::EncodeStatusReply(2, 2, kAlpha, 0));
    // The reboot is queued with the row, 4, and not with the server's index, 0.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"reboot 4"}));
}

TEST_F(DatagramSteps, RebootingClearsTheListAndSearchesAgain) {
    ui.QueueAnswer(nimbrel::kAnswerOk);
    Dispatch(dg::EncodeStatusReply(3, 2, kAlpha, 0));
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Server 'ALPHA' is rebooting !");
    EXPECT_EQ(ui.Boxes()[0].style, 48);
    // The list must be cleared before the search is queued, so that the servers found again go
    // into an empty list.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"clear", "find"}));
}

TEST_F(DatagramSteps, StatusRepliesThatFailOrComeFromStrangersAreIgnored) {
    // The last argument is the result: 1 and 7 count as failures and are ignored even for a known
    // server. The other two report success, but the window finds no server for their address.
    for (const Bytes& d : {dg::EncodeStatusReply(2, 2, kAlpha, 1), dg::EncodeStatusReply(3, 2, kAlpha, 7),
                           dg::EncodeStatusReply(2, 2, kStranger, 0), dg::EncodeStatusReply(3, 2, kStranger, 0)})
        Dispatch(d);
    Bytes request = dg::EncodeStatusReply(3, 2, kAlpha, 0);
    request[3] = 'S';
    // With the sum stored again, the changed direction is all that distinguishes this datagram
    // from a valid reboot reply.
    dg::StoreChecksum(request);
    Dispatch(request);
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_TRUE(window.calls.empty());
}

namespace {

// Answers every box after running a timer tick from inside it, as a timer
// firing under an open modal box would.
class ReentrantUi : public ScriptedUi {
public:
    std::function<void()> duringBox;
    // The hook runs before the answer is given, while the step that opened the box is still on the
    // call stack.
    int MessageBox(const std::string& text, int style, const std::string& title) override {
        if (duringBox) duringBox();
        return ScriptedUi::MessageBox(text, style, title);
    }
};

}  // namespace

TEST(DatagramStepsReentry, TicksWaitWhileAStepsMessageBoxIsOpen) {
    nimbrel::testing::InstallTarlowTexts();
    FakeSockets fake;
    FakeWindow window;
    dg::DatagramStation station;
    station.sockets.api = &fake;
    ASSERT_TRUE(dg::OpenDatagramSockets(station.sockets));
    ReentrantUi ui;
    station.timerPhase = 0;  // the next tick dispatches
    ASSERT_TRUE(station.receiveQueue.Queue(dg::EncodeStatusReply(3, 2, kAlpha, 0)));
    // This request would go out on the next tick if ticks under the box were not held back, which
    // makes a wrongly run step visible.
    dg::QueueFindServersRequest(station.sendQueue);
    // Stays -1 if the box never opens, so the check of the phase fails in that case as well.
    std::int16_t phaseSeen = -1;
    ui.duringBox = [&] {
        dg::TimerPhase(station, window);
        dg::TimerPhase(station, window);
        phaseSeen = station.timerPhase;
    };
    ui.QueueAnswer(nimbrel::kAnswerOk);
    dg::TimerPhase(station, window);
    // The outer tick moves the phase from 0 to 1 before its step runs. Two unheld ticks would have
    // moved it further and sent the request, so the value 1 shows they returned without effect.
    EXPECT_EQ(phaseSeen, 1) << "the ticks under the box did not advance";
    EXPECT_TRUE(fake.sent.empty()) << "nothing was sent while the box was open";
    // Once the box is closed the ticks go on at phase 1, which sends the waiting request.
    dg::TimerPhase(station, window);
    EXPECT_EQ(fake.sent.size(), 1u);
}
