/*
 * Tests GetWorkstationAddress, which broadcasts a numbered echo request and learns this machine's
 * address from the reply that carries the same number. The fake's onSend hook plays the server: it
 * decodes the request just sent and queues replies for the receive attempts that follow. Waiting
 * and ending the program are callbacks in the lookup, recorded here instead of carried out. The
 * tests also require the sockets to be closed on success and on failure.
 */
#include "datagram/workstation_address.h"

#include <gtest/gtest.h>

#include "datagram/format.h"
#include "tests/datagram/fake_sockets.h"
#include "tests/support/scripted_ui.h"

namespace dg = nimbrel::datagram;
namespace p = nimbrel::platform;
using nimbrel::Bytes;
using nimbrel::testing::FakeSockets;
using nimbrel::testing::ScriptedUi;

namespace {

const dg::EthernetAddress kServer = {0x00, 0xA0, 0xC9, 0x1F, 0x2B, 0x3C};

class WorkstationAddress : public ::testing::Test {
protected:
    dg::WorkstationLookup Lookup() {
        dg::WorkstationLookup l;
        l.api = &fake;
        l.settings.port = 5999;
        l.settings.broadcastAddress = {127, 255, 255, 255};
        // Records the requested wait and returns at once, so five attempts cost the test no time.
        l.wait = [this](int s) { waits.push_back(s); };
        l.endProgram = [this] { ++ended; };
        return l;
    }
    // Answers the echo request with a reply for number + delta.
    void AnswerWith(std::uint32_t delta, std::size_t before = 0) {
        // The number is known only once the request has been sent, so the reply is built inside
        // the hook. A delta of 0 makes it match. before puts copies of the request ahead of the
        // reply, as a sender hears its own broadcast.
        fake.onSend = [this, delta, before](const Bytes& request) {
            auto number = dg::DecodeAddressEchoRequest(request);
            ASSERT_TRUE(number);
            for (std::size_t i = 0; i < before; ++i) fake.incoming.push_back({request});
            fake.incoming.push_back({dg::EncodeAddressEchoReply(1, kServer, *number + delta, {127, 0, 0, 1})});
        };
    }
    FakeSockets fake;
    ScriptedUi ui;
    std::vector<int> waits;
    int ended = 0;
};

}  // namespace

TEST_F(WorkstationAddress, TheReplyWithOurNumberGivesTheAddress) {
    AnswerWith(0, /*own request heard first*/ 1);
    EXPECT_EQ(dg::GetWorkstationAddress(Lookup()), "127.0.0.1");
    ASSERT_EQ(fake.sent.size(), 1u);
    EXPECT_EQ(fake.sent[0].size(), 18u);
    EXPECT_EQ(fake.sent[0][4], 5);
    EXPECT_EQ(fake.sent[0][5], 1);
    EXPECT_EQ(waits, (std::vector<int>{1})) << "one wait after our own request came back";
    EXPECT_EQ(fake.closed.size(), 2u);
    EXPECT_EQ(fake.cleanups, 1);
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(WorkstationAddress, AForeignNumberOrNoAnswerGivesNothingAfterFiveAttempts) {
    // The two deltas change different bytes of the number: adding 0x100 leaves the lowest byte as
    // it was, so comparing that byte alone would wrongly accept the reply.
    for (std::uint32_t delta : {1u, 0x100u}) {
        FakeSockets fresh;
        fake = fresh;
        waits.clear();
        AnswerWith(delta);
        EXPECT_EQ(dg::GetWorkstationAddress(Lookup()), "");
        // The foreign reply uses up the first attempt and the other four find nothing, with a wait
        // of 1 after each of the five.
        EXPECT_EQ(fake.receives, 5);
        EXPECT_EQ(waits, (std::vector<int>(5, 1)));
    }
    // No onSend hook is set, so no reply ever arrives.
    FakeSockets silent;
    fake = silent;
    waits.clear();
    EXPECT_EQ(dg::GetWorkstationAddress(Lookup()), "");
    EXPECT_EQ(waits.size(), 5u);
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(WorkstationAddress, AWrongSumIsToldAndTheNextReplyStillCounts) {
    fake.onSend = [this](const Bytes& request) {
        auto number = dg::DecodeAddressEchoRequest(request);
        Bytes reply = dg::EncodeAddressEchoReply(1, kServer, *number, {127, 0, 0, 9});
        Bytes bad = reply;
        // One bit is flipped and the sum left as it was, so this copy must be refused.
        bad[21] ^= 0x40;
        fake.incoming.push_back({bad});
        // A receive error sits between the bad and the good reply. Reaching the good one shows
        // that neither problem ends the attempts, though each shows a box.
        fake.incoming.push_back({{}, p::kWsaENetDown});
        fake.incoming.push_back({reply});
    };
    ui.QueueAnswer(nimbrel::kAnswerOk);
    ui.QueueAnswer(nimbrel::kAnswerOk);
    EXPECT_EQ(dg::GetWorkstationAddress(Lookup()), "127.0.0.9");
    ASSERT_EQ(ui.Boxes().size(), 2u);
    EXPECT_EQ(ui.Boxes()[0].text, "Received message, with wrong check sum");
    EXPECT_EQ(ui.Boxes()[0].title, "System Error");
    EXPECT_EQ(ui.Boxes()[1].text, "Cannot receive messages : Closing application\r\nError #10050");
    EXPECT_EQ(ended, 0) << "a failing receive does not end the console";
}

TEST_F(WorkstationAddress, AFailingSendEndsTheProgram) {
    fake.sendErrors = {p::kWsaENetUnreach};
    ui.QueueAnswer(nimbrel::kAnswerOk);
    EXPECT_EQ(dg::GetWorkstationAddress(Lookup()), "");
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Cannot send messages : Closing application.\r\nError #10051");
    EXPECT_EQ(ui.Boxes()[0].style, 48);
    EXPECT_EQ(ended, 1);
    // Both sockets are closed even though the lookup gave up at the send.
    EXPECT_EQ(fake.closed.size(), 2u);
}

TEST_F(WorkstationAddress, OpenFailuresShowTheEnglishMessages) {
    struct Case {
        std::function<void(FakeSockets&)> arrange;
        std::vector<std::pair<std::string, int>> boxes;
    };
    // A failed bind shows two boxes, first the one with the error number and then a general one.
    // Failing to make a socket non-blocking has its own message here, while OpenDatagramSockets
    // stays silent about it.
    const std::vector<Case> cases = {
        {[](FakeSockets& f) { f.startup = p::kSocketLibraryMissing; },
         {{"Cannot comunicate with the TCP/IP stack!\r\nCannot find or activate WSock32.dll .", 16}}},
        {[](FakeSockets& f) { f.startup = 10050; }, {{"Corvane cannot find TCP/IP stack.", 16}}},
        {[](FakeSockets& f) { f.bindError = 10048; },
         {{"Cannot establish connection.\r\nError #10048", 48}, {"Corvane cannot initialise network socket.", 16}}},
        {[](FakeSockets& f) { f.nonBlockErrors[3] = 10022; }, {{"Corvane cannot unblock recieve socket.", 16}}},
        {[](FakeSockets& f) { f.nonBlockErrors[4] = 10022; }, {{"Corvane cannot unblock send socket.", 16}}},
        {[](FakeSockets& f) { f.createErrors = {0, 10055}; },
         {{"No buffer space is available. The socket cannot be created.\r\n"
           "Try closing currently running applications and retry",
           16}}},
        {[](FakeSockets& f) { f.broadcastError = 10013; },
         {{"Socket cannot receive broadcast permission.\r\nError #10013", 48}}},
    };
    for (const auto& c : cases) {
        FakeSockets fresh;
        fake = fresh;
        c.arrange(fake);
        ScriptedUi local;
        // One answer per expected box, queued before the lookup runs.
        for (std::size_t i = 0; i < c.boxes.size(); ++i) local.QueueAnswer(nimbrel::kAnswerOk);
        EXPECT_EQ(dg::GetWorkstationAddress(Lookup()), "");
        ASSERT_EQ(local.Boxes().size(), c.boxes.size()) << c.boxes[0].first;
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(local.Boxes()[i].text, c.boxes[i].first);
            EXPECT_EQ(local.Boxes()[i].style, c.boxes[i].second);
        }
        // A lookup whose sockets did not open must return before it sends, with whatever it had
        // created closed again.
        EXPECT_TRUE(fake.sent.empty());
        EXPECT_EQ(fake.closed, fake.created) << c.boxes[0].first;
    }
}
