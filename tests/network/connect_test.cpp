/*
 * Checks how the program starts its network side, connects to a server, disconnects and reports
 * failures, with the network, the NetWare library, the protocol channel and the message boxes
 * replaced by fakes. Each test prepares the answers of the fakes and row 1 of the server table,
 * makes one or more calls, and then reads the logged calls and the row. The low-level calls come
 * first and the console's wrappers last; the wrappers turn result codes and raised errors into
 * message boxes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "common/bytes.h"
#include "common/error.h"
#include "common/settings.h"
#include "common/trace.h"
#include "netmgt/server_requests.h"
#include "netmgt/server_table.h"
#include "network/connect.h"
#include "network/console_connect.h"
#include "network/network_state.h"
#include "tests/network/network_fixture.h"

namespace nimbrel::testing {
namespace {

// The tests use row 1 of the table as their server. It is returned by reference, so a test can
// prepare the row and then see what the call left in it.
ServerStructureElement& Alpha() { return ServerStructure[1]; }

// A server information reply that is zero except for the version at offset 114, which is the field
// the connect tests depend on.
Bytes ServerInfoReply(std::int16_t version) {
    Bytes reply(kServerInformationSize, 0);
    PutI16(reply, 114, version);
    return reply;
}

class ConnectTest : public NetworkTest {
protected:
    std::int16_t Connect(const std::string& password = "pw") {
        return NetMgtConnect(1, "ALPHA", "ADMIN", password, Alpha().Status, Alpha().ConnectionHandle);
    }
    // Counts the opens of the protocol file; each comparison adds 0 or 1.
    int Opens() const {
        int n = 0;
        for (const auto& t : channel.Transfers()) n += t.op == Op::Open;
        return n;
    }
};

// ---- start-up ----

TEST_F(ConnectTest, StartWithoutLibraryHasNoNetWareClient) {
    // A missing library is no failure: the start still answers 0, and StartConnectionID is -1
    // because there is no connection to remember.
    nw.missing = true;
    std::int16_t flags = 0;
    EXPECT_EQ(NetMgtStart(flags), 0);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(NetWareClientPresent, 0);
    EXPECT_EQ(StartConnectionID, -1);
    EXPECT_EQ(IsWindowsNT, -1);
    EXPECT_EQ(AllowToDisconnect, -1);
    EXPECT_EQ(TraceDepth(), 0);
}

TEST_F(ConnectTest, StartWithLibraryKeepsTheDefaultConnection) {
    nw.defaultConnection = 9;
    std::int16_t flags = 0;
    EXPECT_EQ(NetMgtStart(flags), 0);
    EXPECT_EQ(flags, 768);
    EXPECT_EQ(NetWareClientPresent, -1);
    EXPECT_EQ(DefaultConnectionID, 9);
    // The connection found at start is remembered, because a later disconnect must leave it alone.
    EXPECT_EQ(StartConnectionID, 9);
}

TEST_F(ConnectTest, StartWithLibraryThatRefusesInit) {
    nw.initAnswer = 0x88FF;
    std::int16_t flags = 0;
    NetMgtStart(flags);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(NetWareClientPresent, 0);
    // A code above 0x7FFF is negative in a signed 16-bit value, where 0x88FF would read as -30465,
    // hence the cast.
    EXPECT_EQ(static_cast<std::uint16_t>(LastNetWareResult), 0x88FF);
}

// Flags other than 0 are turned down before the library is touched, which the empty log shows.
TEST_F(ConnectTest, StartWithFlagsAnswers100WithoutTheLibrary) {
    std::int16_t flags = 5;
    EXPECT_EQ(NetMgtStart(flags), 100);
    EXPECT_TRUE(nw.log.empty());
}

TEST_F(ConnectTest, PrimaryNetworkFromTheProviderSetting) {
    WriteSettingText("Network", "PrimaryProvider", "Microsoft Windows Network", "mavren.ini");
    std::int16_t flags = 0;
    NetMgtStart(flags);
    EXPECT_EQ(PrimaryNetwork, 2);
}

// ---- connecting ----

TEST_F(ConnectTest, EmptyPasswordIsSentAndStoredAsOneZeroCharacter) {
    // The row already carries a version, so this test queues no server information reply.
    Alpha().Version = 4100;
    EXPECT_EQ(Connect(""), 0);
    ASSERT_FALSE(net.calls.empty());
    // The length matters here: the text holds one zero character, and a plain "\0" literal would
    // make an empty string.
    EXPECT_EQ(net.calls.back().password, std::string(1, '\0'));
    EXPECT_EQ(Alpha().Password, std::string(1, '\0'));
    EXPECT_EQ(Alpha().Status, -1);
    EXPECT_EQ(Alpha().UserName, "ADMIN");
    EXPECT_GE(Alpha().ProtocolHandle, 1);
}

TEST_F(ConnectTest, OldVersionMarkSendsNothing) {
    // 3990 counts as earlier than 4.0. A version already in the row is judged before any network
    // call, so the user sees a box and nothing has to be undone.
    Alpha().Version = 3990;
    ui.QueueAnswer(kAnswerOk);
    EXPECT_EQ(Connect(), 60);
    EXPECT_TRUE(net.calls.empty());
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Old Nimbrel servers (version earlier than 4.0) are not supported.");
    EXPECT_EQ(ui.Boxes()[0].style, 64);
    EXPECT_EQ(TraceDepth(), 0);
}

TEST_F(ConnectTest, ProtocolFileThatWillNotOpenGives66) {
    Alpha().Version = 4100;
    channel.FailOpen(ENOENT);
    EXPECT_EQ(Connect(), 66);
    EXPECT_EQ(Alpha().Status, 0);
}

// The result is 60 as with an old version in the row, but here the version is learned only after
// connecting. The connection must therefore be dropped again, and no box is shown.
TEST_F(ConnectTest, ServerAnsweringVersion3IsDisconnectedAgain) {
    channel.QueueReply(kCodeServerInformation, ServerInfoReply(3510));
    EXPECT_EQ(Connect(), 60);
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(net.calls.back().op, "cancel");
    EXPECT_TRUE(net.calls.back().remote == "\\\\ALPHA\\IPC$");
    // The last call drops IPC$, so the forced disconnect is looked for in the call before it.
    EXPECT_TRUE(net.calls[net.calls.size() - 2].force) << "the disconnect is forced";
}

// The old server found after connecting is dropped only where any disconnect
// may be: the workstation's start-up connection stays, like a protected row.
TEST_F(ConnectTest, OldServerFoundAfterConnectingKeepsTheStartUpConnection) {
    struct Case {
        const char* what;
        std::uint32_t handle;  // what the library answers for ALPHA
        std::int16_t protectedFlag;
        bool dropped;
    };
    const Case cases[] = {
        {"another NetWare connection", 8, 0, true},
        {"the start-up connection", 7, 0, false},
        {"a protected row", 8, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        net.calls.clear();
        nw.log.clear();
        NetWareClientPresent = kTrue;
        // The library answers 8 or 7 for ALPHA. Only 7 equals the start-up connection, so that
        // case keeps the connection although the row is not protected.
        StartConnectionID = 7;
        nw.handles["ALPHA"] = c.handle;
        Alpha().Protocol = kProtocolNcp;
        // The version must be unknown again in each round. An old version left in the row would
        // end Connect before it made any call.
        Alpha().Version = kVersionUnknown;
        Alpha().Protected = c.protectedFlag;
        Alpha().ProtocolHandle = 0;
        channel.QueueReply(kCodeServerInformation, ServerInfoReply(3510));
        EXPECT_EQ(Connect(), 60);
        const bool cancelled = std::any_of(net.calls.begin(), net.calls.end(),
                                           [](const auto& call) { return call.op == "cancel"; });
        EXPECT_EQ(cancelled, c.dropped);
        // Not dropped: the protocol file is still open for the caller to close.
        EXPECT_EQ(Alpha().ProtocolHandle != 0, !c.dropped);
    }
}

// A refused share raises an error instead of giving a result code, and it does so before the
// protocol file is opened.
TEST_F(ConnectTest, RefusedConnectionRaisesWithItsEntryOnTheStack) {
    net.addAnswers["\\\\ALPHA\\SYS"] = {86};
    EXPECT_THROW(Connect(), RaisedError);
    EXPECT_EQ(Alpha().Status, 0);
    EXPECT_EQ(Opens(), 0);
}

// ---- disconnecting ----

TEST_F(ConnectTest, NotAllowedOrProtectedOnlyLogs) {
    OpenLog();
    AllowToDisconnect = 0;
    EXPECT_EQ(NetMgtDisconnect(1, "ALPHA", Alpha().ConnectionHandle, 0), -1);
    // Disconnecting is allowed again, so the second call is stopped by the protected row alone.
    AllowToDisconnect = -1;
    Alpha().Protected = -1;
    EXPECT_EQ(NetMgtDisconnect(1, "ALPHA", Alpha().ConnectionHandle, 0), -1);
    EXPECT_TRUE(net.calls.empty());
    EXPECT_NE(LogText().find("Server ALPHA is protected."), std::string::npos);
}

TEST_F(ConnectTest, FailedDisconnectThatCannotReopenShowsLogoutFailed) {
    NetWareClientPresent = -1;
    int error = 0;
    // The row needs a handle that is really open. This must come before FailOpen, which is meant
    // for the reopening and not for this open.
    Alpha().ProtocolHandle = static_cast<std::int16_t>(channel.Open("x", error));
    net.cancelAnswers["\\\\ALPHA\\SYS"] = {2401};
    channel.FailOpen(EIO);
    ui.QueueAnswer(kAnswerOk);
    EXPECT_EQ(NetMgtDisconnect(1, "ALPHA", Alpha().ConnectionHandle, 0), 2401);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Unable to continue working with server 'ALPHA' .");
    EXPECT_EQ(ui.Boxes()[0].title, "Logout Failed.");
}

// Both remote names refuse, and the answer No gives up the disconnect with an error. The server
// stays in use, so the row must still have an open protocol file.
TEST_F(ConnectTest, AbortedDisconnectKeepsTheProtocolFileOpen) {
    int error = 0;
    Alpha().ProtocolHandle = static_cast<std::int16_t>(channel.Open("x", error));
    net.cancelAnswers["\\\\ALPHA\\SYS"] = {2401};
    net.cancelAnswers["\\\\ALPHA"] = {2401};
    ui.QueueAnswer(kAnswerNo);
    EXPECT_THROW(NetMgtDisconnect(1, "ALPHA", Alpha().ConnectionHandle, 0), RaisedError);
    EXPECT_GE(Alpha().ProtocolHandle, 1);
}

// ---- the console's wrappers ----

TEST_F(ConnectTest, ConnectServerOnConnectedRecordMakesNoCall) {
    // A row already marked as connected is enough: the wrapper answers -1 without asking the
    // network.
    Alpha().Status = -1;
    Alpha().Version = 4100;
    std::int16_t show = -1;
    EXPECT_EQ(ConnectServer(1, show), -1);
    EXPECT_TRUE(net.calls.empty());
    EXPECT_EQ(TraceDepth(), 0);
}

TEST_F(ConnectTest, ConnectServerUsesTheConsoleCredentials) {
    Alpha().Version = 4100;
    ConsoleUserName = "SUPERVISOR";
    ConsolePassword = "pw";
    std::int16_t show = -1;
    // The wrapper answers -1 for success and 0 for failure, while NetMgtConnect answers 0 for
    // success.
    EXPECT_EQ(ConnectServer(1, show), -1);
    EXPECT_EQ(net.calls.back().user, "SUPERVISOR");
    EXPECT_EQ(ConnectedServerIndex, 1);
}

// The error that NetMgtConnect raises for a refused password ends inside the wrapper, which shows
// it and returns 0. The trace must be back at depth 0, since the error skipped the normal way out.
TEST_F(ConnectTest, ConnectServerShowsTheErrorAndUnwinds) {
    Alpha().Version = 4100;
    net.addAnswers["\\\\ALPHA\\SYS"] = {86};
    ui.QueueAnswer(kAnswerOk);
    std::int16_t show = 0;
    EXPECT_EQ(ConnectServer(1, show), 0);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Your password to 'ALPHA' is invalid. Retry logging on with a different password.");
    EXPECT_EQ(ui.Boxes()[0].style, 48);
    EXPECT_EQ(TraceDepth(), 0);
}

TEST_F(ConnectTest, ConnectServerProtocolFileFailureShows1856) {
    Alpha().Version = 4100;
    // NetMgtConnect answers 66 for this failure. The wrapper turns that code into a box and a 0.
    channel.FailOpen(ENOENT);
    ui.QueueAnswer(kAnswerOk);
    std::int16_t show = -1;
    EXPECT_EQ(ConnectServer(1, show), 0);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Error while trying to connnect to server: ALPHA .");
}

// The row must not look connected afterwards, or the next ConnectServer would return at once
// without connecting.
TEST_F(ConnectTest, DisconnectServerClearsStatus) {
    Alpha().Status = -1;
    EXPECT_EQ(DisconnectServer(1, 0), -1);
    EXPECT_EQ(Alpha().Status, 0);
}

}  // namespace
}  // namespace nimbrel::testing
