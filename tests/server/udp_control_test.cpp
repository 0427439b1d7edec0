/*
 * Checks the text commands that show, set and clear a server's datagram faults. Commands go as
 * word lists through HandleDatagramControl to a started UdpFront with one engine, and the outcome
 * is read both from the answer text and from the faults the responder then holds. The steps share
 * that responder and run in order, so the refused commands at the end start from cleared faults.
 */
#include "server/udp/datagram_control.h"
#include "tests/support/free_port.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace nimbrel::sim;

namespace {

using nimbrel::testing::FreeUdpPort;

}  // namespace

TEST(DatagramControl, SetsShowsAndClearsFaults) {
    ManualClock clock;
    ServerSpec spec;
    spec.name = "ALPHA";
    spec.netWareName = "ALPHA_NW";
    ServerEngine engine(spec, clock);
    UdpFront front({&engine}, UdpOptions{.port = FreeUdpPort()});
    front.Start();
    // Looked up by the NetWare name in lower case, while the commands below use ALPHA and alpha:
    // both names lead to the same responder, whatever the case.
    DatagramResponder* responder = front.Responder("alpha_nw");
    ASSERT_NE(responder, nullptr);

    // A command that is not about datagram faults yields no answer at all, which differs from the
    // ERROR text that a faulty datagram-faults command gets.
    EXPECT_FALSE(HandleDatagramControl(front, {"status"}));
    EXPECT_EQ(HandleDatagramControl(front, {"datagram-faults", "ALPHA", "drop=2", "corrupt=always", "delay=150"}),
              "OK drop=2 duplicate=0 corrupt=always delay=150");
    EXPECT_EQ(responder->GetFaults(), (DatagramFaults{.drop = 2, .corrupt = DatagramFaults::kAlways, .delayMs = 150}));
    EXPECT_EQ(HandleDatagramControl(front, {"datagram-faults", "alpha"}), "OK drop=2 duplicate=0 corrupt=always delay=150");
    EXPECT_EQ(HandleDatagramControl(front, {"datagram-faults", "ALPHA", "clear"}), "OK drop=0 duplicate=0 corrupt=0 delay=0");
    EXPECT_EQ(responder->GetFaults(), DatagramFaults{});

    for (std::vector<std::string> bad : {std::vector<std::string>{"datagram-faults"},
                                         {"datagram-faults", "NOSUCH", "drop=1"},
                                         {"datagram-faults", "ALPHA", "drop=-1"},
                                         {"datagram-faults", "ALPHA", "drop"},
                                         {"datagram-faults", "ALPHA", "lose=1"},
                                         {"datagram-faults", "ALPHA", "delay=always"}}) {
        auto answer = HandleDatagramControl(front, bad);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->rfind("ERROR", 0), 0u) << *answer;
    }
    EXPECT_EQ(responder->GetFaults(), DatagramFaults{}) << "a refused command changes nothing";
}
