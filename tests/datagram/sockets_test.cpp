/*
 * Exercises the opening, closing and use of the datagram socket pair, first against a scripted
 * FakeSockets and then with the host's own UDP sockets on loopback. In the fake tests a SocketSet
 * points at the fixture's fake, OpenDatagramSockets runs on it, and the handles the fake recorded
 * are compared with the set. Messages land in a ScriptedUi, whose answers have to be queued before
 * the call that shows the box. The loopback tests take a free port from the host and check
 * sharing, buffering and a refused bind.
 */
#include "datagram/sockets.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

#include <gtest/gtest.h>

#include "common/texts.h"
#include "datagram/format.h"
#include "tests/datagram/fake_sockets.h"
#include "tests/datagram/tarlow_texts.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/free_port.h"

namespace dg = nimbrel::datagram;
namespace p = nimbrel::platform;
using nimbrel::Bytes;
using nimbrel::testing::FakeSockets;
using nimbrel::testing::ScriptedUi;

namespace {

// Set() stores the address of the fixture's fake, so a set is usable only while the test runs.
// Assigning a new value to fake keeps that address valid, which the table test below relies on.
class DatagramSockets : public ::testing::Test {
protected:
    void SetUp() override { nimbrel::testing::InstallTarlowTexts(); }
    dg::SocketSet Set() {
        dg::SocketSet set;
        set.api = &fake;
        set.settings.port = 5999;
        set.settings.broadcastAddress = {127, 255, 255, 255};
        return set;
    }
    FakeSockets fake;
    ScriptedUi ui;
};

// One way for opening to fail. arrange changes a fresh fake so that a single step fails; when text
// is empty no box may appear, and style and title are then not compared.
struct OpenCase {
    const char* name;
    std::function<void(FakeSockets&)> arrange;
    std::string text;  // empty: no message
    int style;
    std::string title;
};

}  // namespace

TEST_F(DatagramSockets, OpensBothSocketsOnThePort) {
    dg::SocketSet set = Set();
    ASSERT_TRUE(dg::OpenDatagramSockets(set));
    ASSERT_TRUE(fake.boundTo.has_value());
    EXPECT_EQ(fake.boundTo->address, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(fake.boundTo->port, 5999);
    // The comparison is sensitive to order: the receive socket has to be made non-blocking before
    // the send socket. The next two checks keep broadcasting to the send socket and the large
    // buffer to the receive socket.
    EXPECT_EQ(fake.nonBlocking, (std::vector<p::SocketHandle>{set.receiveSocket, set.sendSocket}));
    EXPECT_EQ(fake.broadcasting, (std::vector<p::SocketHandle>{set.sendSocket}));
    EXPECT_EQ(fake.receiveBuffers, (std::map<p::SocketHandle, int>{{set.receiveSocket, dg::kReceiveBufferBytes}}));
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(DatagramSockets, EachOpenFailureShowsItsMessageAndCloseReleasesWhatWasOpened) {
    // The cases follow the order of opening. createErrors is used up one entry per created socket,
    // so {0, 10024} lets the receive socket through and fails the send socket. nonBlockErrors goes
    // by handle, 3 being the receive socket and 4 the send socket. The same code can need
    // different texts: 10047 means a missing stack for the first socket but a general failure for
    // the second.
    const std::vector<OpenCase> cases = {
        {"library missing", [](FakeSockets& f) { f.startup = p::kSocketLibraryMissing; },
         "Cannot communicate with the TCP/IP stack!\nCannot find or activate WSock32.dll .", 16, "Fatal Error!"},
        {"start 10091", [](FakeSockets& f) { f.startup = 10091; },
         "Underlying network subsystem is not ready for network communication.", 16, "System Error"},
        {"start 10092", [](FakeSockets& f) { f.startup = 10092; }, nimbrel::LoadText(770), 16, "System Error"},
        {"start 10022", [](FakeSockets& f) { f.startup = 10022; }, nimbrel::LoadText(771), 16, "System Error"},
        {"start other", [](FakeSockets& f) { f.startup = 10107; }, nimbrel::LoadText(772), 16, "System Error"},
        {"receive no stack", [](FakeSockets& f) { f.createErrors = {10047}; },
         "The TCP/IP stack is not loaded on this workstation.\n"
         "This application requires the TCP/IP network protocol to be installed.",
         48, ""},
        {"receive other", [](FakeSockets& f) { f.createErrors = {10024}; },
         "Cannot create the receive socket.\nError #10024", 16, "TCP/IP Error"},
        {"bind", [](FakeSockets& f) { f.bindError = 10048; }, "Cannot establish connection.\nError #10048", 16,
         "System Error"},
        {"receive blocking", [](FakeSockets& f) { f.nonBlockErrors[3] = 10022; }, "", 0, ""},
        {"send 10024", [](FakeSockets& f) { f.createErrors = {0, 10024}; },
         "No more file descriptors are available.\nTry closing currently running applications and retry.", 16,
         "System Error"},
        {"send 10055", [](FakeSockets& f) { f.createErrors = {0, 10055}; },
         "No buffer space is available. The socket cannot be created.\n"
         "Try closing currently running applications and retry.",
         16, "System Error"},
        {"send other", [](FakeSockets& f) { f.createErrors = {0, 10047}; }, "The UDP socket cannot be created.", 16,
         "System Error"},
        {"send blocking", [](FakeSockets& f) { f.nonBlockErrors[4] = 10022; }, "", 0, ""},
        {"broadcast", [](FakeSockets& f) { f.broadcastError = 10013; },
         "Socket cannot receive broadcast permission.\nError #10013", 16, "System Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSockets fresh;
        // Replacing the whole fake before arrange runs drops the errors, handles and counters of
        // the previous case.
        fake = fresh;
        // A separate ui per case starts with no boxes, so the counts below belong to this case
        // alone.
        ScriptedUi local;
        c.arrange(fake);
        if (!c.text.empty()) local.QueueAnswer(nimbrel::kAnswerOk);
        dg::SocketSet set = Set();
        EXPECT_FALSE(dg::OpenDatagramSockets(set));
        if (c.text.empty()) {
            EXPECT_TRUE(local.Boxes().empty());
        } else {
            ASSERT_EQ(local.Boxes().size(), 1u);
            EXPECT_EQ(local.Boxes()[0].text, c.text);
            EXPECT_EQ(local.Boxes()[0].style, c.style);
            EXPECT_EQ(local.Boxes()[0].title, c.title);
        }
        // Closing has to work on a set that was only partly opened, from nothing at all up to both
        // sockets.
        dg::CloseDatagramSockets(set);
        std::vector<p::SocketHandle> created = fake.created;
        // Both lists are compared in order, so the sockets must also be closed in the order they
        // were made, receive before send.
        EXPECT_EQ(fake.closed, created) << "every socket made is closed once";
        const bool started = fake.startup == 0;
        // The library is ended once for each successful start; after a failed start there is
        // nothing to end.
        EXPECT_EQ(fake.cleanups, started ? 1 : 0);
        EXPECT_EQ(local.Boxes().size(), c.text.empty() ? 0u : 1u) << "closing adds no message";
    }
}

TEST_F(DatagramSockets, CloseTriesEveryStepAndTellsEachFailure) {
    dg::SocketSet set = Set();
    ASSERT_TRUE(dg::OpenDatagramSockets(set));
    fake.closeErrors[set.receiveSocket] = 10038;
    fake.closeErrors[set.sendSocket] = 10038;
    fake.cleanupError = 10093;
    // One answer for each step that will fail: two socket closes and the library cleanup. Three
    // boxes then prove that a failed step does not stop the ones after it.
    for (int i = 0; i < 3; ++i) ui.QueueAnswer(nimbrel::kAnswerOk);
    dg::CloseDatagramSockets(set);
    ASSERT_EQ(ui.Boxes().size(), 3u);
    EXPECT_EQ(ui.Boxes()[0].text, "Cannot close the receive socket.\nError #10038");
    EXPECT_EQ(ui.Boxes()[1].text, "Cannot close the send socket.\nError #10038");
    EXPECT_EQ(ui.Boxes()[2].text, "Cannot end the use of the socket library.\nError #10093");
    for (const auto& b : ui.Boxes()) {
        EXPECT_EQ(b.style, 64);
        EXPECT_EQ(b.title, "System Error");
    }
    // A second close has nothing left to do.
    dg::CloseDatagramSockets(set);
    // The steps failed the first time, yet they count as done: the totals stay at one cleanup and
    // two closes, so the second call retries nothing.
    EXPECT_EQ(fake.cleanups, 1);
    EXPECT_EQ(fake.closed.size(), 2u);
}

// The real sockets of this host, on loopback only.
namespace {

using nimbrel::testing::FreeUdpPort;

dg::SocketSet LoopbackSet(std::uint16_t port) {
    dg::SocketSet set;
    set.settings.port = port;
    set.settings.broadcastAddress = {127, 255, 255, 255};
    return set;
}

}  // namespace

TEST(DatagramSocketsOnLoopback, TwoProgramsShareThePortAndBothHearABroadcast) {
    nimbrel::testing::InstallTarlowTexts();
    ScriptedUi ui;
    const std::uint16_t port = FreeUdpPort();
    // Both sets bind the same port, which works only if opening asks the system to share it.
    dg::SocketSet a = LoopbackSet(port), b = LoopbackSet(port);
    ASSERT_TRUE(dg::OpenDatagramSockets(a));
    ASSERT_TRUE(dg::OpenDatagramSockets(b));
    const Bytes find = dg::EncodeFindRequest();
    ASSERT_EQ(dg::SendToBroadcast(a, find), static_cast<int>(find.size()));
    for (dg::SocketSet* s : {&a, &b}) {
        Bytes buffer(81);
        int n = -1;
        // The sockets do not block, so the test polls: up to 200 tries with 5 ms between them,
        // about one second. Any error other than would-block is reported on the try where it
        // occurs.
        for (int i = 0; i < 200 && n < 0; ++i) {
            n = dg::ReceiveOne(*s, buffer);
            if (n < 0) {
                EXPECT_EQ(s->lastError, p::kWsaEWouldBlock);
                ::usleep(5000);
            }
        }
        ASSERT_EQ(n, 14);
        buffer.resize(14);
        EXPECT_EQ(buffer, find);
    }
    dg::CloseDatagramSockets(a);
    dg::CloseDatagramSockets(b);
    EXPECT_TRUE(ui.Boxes().empty());
}

// A thousand servers answer one broadcast within milliseconds; every answer
// must still be there when the next receive step comes.
TEST(DatagramSocketsOnLoopback, TheReceiveSocketHoldsAWholeNetworksAnswers) {
    nimbrel::testing::InstallTarlowTexts();
    ScriptedUi ui;
    const std::uint16_t port = FreeUdpPort();
    dg::SocketSet set = LoopbackSet(port);
    ASSERT_TRUE(dg::OpenDatagramSockets(set));
    // The system may grant a smaller buffer than was asked for without reporting an error, so the
    // size is read back before the test depends on it.
    int granted = 0;
    socklen_t length = sizeof granted;
    ASSERT_EQ(::getsockopt(set.receiveSocket, SOL_SOCKET, SO_RCVBUF, &granted, &length), 0);
    // Only a privileged process may go past net.core.rmem_max.
    if (::geteuid() != 0 && granted < dg::kReceiveBufferBytes) {
        dg::CloseDatagramSockets(set);
        GTEST_SKIP() << "the system granted " << granted
                     << " bytes: net.core.rmem_max limits an unprivileged process";
    }
    constexpr int kServers = 1000;
    // A plain socket plays the servers and sends straight to the loopback address, so the set
    // under test only receives.
    int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    dg::ServerDescription d;
    d.header = dg::Header{dg::kDirectionReply, dg::kFindServers, 2, {}};
    for (int i = 0; i < kServers; ++i) {
        // The index is split over the last two bytes to give each server its own address: 999
        // becomes 3 and 231, since 3 * 256 + 231 = 999.
        d.header.ethernet = {0, 0xA0, 0xC9, 0, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
        const Bytes bytes = dg::EncodeServerDescription(d);
        // Nothing is read during this loop, so the thousand descriptions have to fit into the
        // socket's buffer together.
        ASSERT_EQ(::sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(bytes.size()));
    }
    ::close(sender);
    // The loop below stops at the first result that is not a full description. The check of
    // lastError then shows that it stopped because the socket was empty and not because of another
    // failure.
    int received = 0;
    Bytes buffer(81);
    while (dg::ReceiveOne(set, buffer) == static_cast<int>(dg::kDescriptionSize)) ++received;
    EXPECT_EQ(set.lastError, p::kWsaEWouldBlock);
    EXPECT_EQ(received, kServers);
    dg::CloseDatagramSockets(set);
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST(DatagramSocketsOnLoopback, APortHeldWithoutSharingRefusesTheBind) {
    nimbrel::testing::InstallTarlowTexts();
    ScriptedUi ui;
    ui.QueueAnswer(nimbrel::kAnswerOk);
    const std::uint16_t port = FreeUdpPort();
    // The holder binds without asking to share the port, so a later bind fails even if that socket
    // does ask. Its address is left zero, meaning any interface, and so overlaps with the set's
    // own.
    int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    dg::SocketSet set = LoopbackSet(port);
    EXPECT_FALSE(dg::OpenDatagramSockets(set));
    dg::CloseDatagramSockets(set);
    ::close(holder);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    // The message carries the Winsock number 10048 for an address in use, not the errno value of
    // this host.
    EXPECT_EQ(ui.Boxes()[0].text, "Cannot establish connection.\nError #10048");
}
