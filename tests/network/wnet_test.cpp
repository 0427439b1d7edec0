/*
 * Runs connecting, disconnecting and the name queries against a scripted network. A test queues
 * result codes per remote name in net.addAnswers or net.cancelAnswers and message box answers in
 * ui, calls a wn function, then checks its result or RaisedError and what net.calls and ui.Boxes
 * recorded. A name with no queued code succeeds, and the tests rely on that to reach later steps.
 * IsWindowsNT and NetWareClientPresent are globals that steer the branch taken, so they must be
 * set before the call.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "common/error.h"
#include "netmgt/server_table.h"
#include "network/network_state.h"
#include "network/wnet.h"
#include "tests/network/network_fixture.h"

namespace nimbrel::testing {
namespace {

class WNetTest : public NetworkTest {
protected:
    // The error a connect to ALPHA over SMB raises after its SYS connection answered `code`.
    RaisedError ConnectFailure(std::uint32_t code) {
        // The IPC$ connection made before this one has no code queued and succeeds, so the error
        // comes from the SYS step.
        net.addAnswers["\\\\ALPHA\\SYS"] = {code};
        std::int32_t handle = 0;
        std::string path;
        try {
            wnConnectToServer("ALPHA", kProtocolSmb, "pw", "ADMIN", handle, path);
        } catch (const RaisedError& e) {
            return e;
        }
        // ADD_FAILURE does not return, unlike FAIL, which cannot be used in a function with a
        // return value. The dummy error lets the caller finish its checks.
        ADD_FAILURE() << "no error for " << code;
        return RaisedError(0, "", "");
    }

    // With an empty path the name to cancel is built from the server, as in \\ALPHA\SYS. A handle
    // of 0 means there is no NetWare connection to log out.
    std::int32_t Disconnect(std::int16_t protocol, bool force = false, std::int32_t handle = 0,
                            const std::string& path = "") {
        return wnDisconnectFromServer("ALPHA", protocol, force, handle, path);
    }

    // Keeps the order of the attempts and marks forced ones, so a test can tell a plain try of
    // \\ALPHA from a forced one.
    std::vector<std::string> Cancels() const {
        std::vector<std::string> out;
        for (const auto& c : net.calls)
            if (c.op == "cancel") out.push_back(c.remote + (c.force ? " forced" : ""));
        return out;
    }
};

struct ConnectCase {
    std::uint32_t code;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConnectCase; without it the raw bytes would be printed.
void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.code; }

class ConnectMessageTest : public WNetTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectMessageTest, CodeGivesItsMessage) {
    RaisedError e = ConnectFailure(GetParam().code);
    EXPECT_EQ(e.Number(), static_cast<std::int32_t>(GetParam().code));
    EXPECT_EQ(e.Source(), "network interface ");
    EXPECT_EQ(e.Description(), GetParam().message);
}

// Codes may share a text, as 5 and 259 do, and 1234 shows the fallback with its number filled in.
// Test names are made from the code, such as Code259, and must be unique, so a code can have one
// row only.
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectMessageTest,
    ::testing::Values(ConnectCase{5, "Access to 'ALPHA' is denied."}, ConnectCase{259, "Access to 'ALPHA' is denied."},
                      ConnectCase{85, "\\\\ALPHA\\SYS is already assigned."},
                      ConnectCase{66, "The resource specified does not fit the destination device."},
                      ConnectCase{1200, "Device name is not valid."},
                      ConnectCase{67, "Network path '\\\\ALPHA\\SYS' cannot be located."},
                      ConnectCase{53, "Network path '\\\\ALPHA\\SYS' cannot be located."},
                      ConnectCase{1201, "Network path '\\\\ALPHA\\SYS' cannot be located."},
                      ConnectCase{1206, "User profile for 'ALPHA' has an incorrect format."},
                      ConnectCase{1205, "The system is unable to open the user profile to process persistent connections."},
                      ConnectCase{1202, "You are already connected to server 'ALPHA' with different credentials."},
                      ConnectCase{1208, "Unexpected error occured while trying to connect."},
                      ConnectCase{86, "Your password to 'ALPHA' is invalid. Retry logging on with a different password."},
                      ConnectCase{1203, "Operation cannot be completed. A network component was not started or the name "
                                        "specified cannot be used."},
                      ConnectCase{1219, "The credentials supplied conflict with an existing set of credentials."},
                      ConnectCase{1220, "There are already too many sessions established to server 'ALPHA'."},
                      ConnectCase{1222, "The network is not present."},
                      ConnectCase{1234, "Unexpected error (1234) occured."}),
    [](const auto& info) { return "Code" + std::to_string(info.param.code); });

// The description carries the provider's code 1222 instead of 1208. In the table above, 1208
// without an extended error gives the general text.
TEST_F(WNetTest, ExtendedErrorNamesProviderAndDescription) {
    net.extendedError = std::make_pair(1222u, std::string("provider socket gone"));
    RaisedError e = ConnectFailure(1208);
    EXPECT_EQ(e.Description(), "Error (1222) caused in 'Test Network' network client:\nprovider socket gone");
}

TEST_F(WNetTest, FailedConnectIsLoggedWithoutThePassword) {
    OpenLog();
    ConnectFailure(86);
    std::string log = LogText();
    EXPECT_NE(log.find("(86) in wnConnectToServer."), std::string::npos);
    EXPECT_NE(log.find("AddConnectionName = \\\\ALPHA\\SYS"), std::string::npos);
    EXPECT_NE(log.find("UserName = ADMIN"), std::string::npos);
    // This searches the whole log, so any logged word containing these two letters would fail the
    // test too.
    EXPECT_EQ(log.find("pw"), std::string::npos);
}

TEST_F(WNetTest, MicrosoftServerOnNtConnectsIpcThenSys) {
    std::int32_t handle = 0;
    std::string path;
    EXPECT_EQ(wnConnectToServer("ALPHA", kProtocolSmb, "pw", "ADMIN", handle, path), 0);
    ASSERT_EQ(net.calls.size(), 2u);
    EXPECT_EQ(net.calls[0].remote, "\\\\ALPHA\\IPC$");
    EXPECT_EQ(net.calls[0].password, "pw");
    EXPECT_EQ(net.calls[1].remote, "\\\\ALPHA\\SYS");
    EXPECT_EQ(net.calls[1].user, "ADMIN");
}

// A single recorded call shows that SYS is not tried once IPC$ has been refused.
TEST_F(WNetTest, FailedIpcConnectionStopsBeforeSys) {
    net.addAnswers["\\\\ALPHA\\IPC$"] = {86};
    std::int32_t handle = 0;
    std::string path;
    EXPECT_THROW(wnConnectToServer("ALPHA", kProtocolSmb, "pw", "ADMIN", handle, path), RaisedError);
    EXPECT_EQ(net.calls.size(), 1u);
}

// NCP has no IPC$ step, so two connects leave two records. The leading backslashes disappear once
// IsWindowsNT is 0.
TEST_F(WNetTest, NetWareNamesOnEachPlatform) {
    std::int32_t handle = 0;
    std::string path;
    wnConnectToServer("ALPHA_NW", kProtocolNcp, "pw", "ADMIN", handle, path);
    IsWindowsNT = 0;
    wnConnectToServer("ALPHA_NW", kProtocolNcp, "pw", "ADMIN", handle, path);
    ASSERT_EQ(net.calls.size(), 2u);
    EXPECT_EQ(net.calls[0].remote, "\\\\ALPHA_NW\\SYS");
    EXPECT_EQ(net.calls[1].remote, "ALPHA_NW\\SYS");
    EXPECT_EQ(handle, 0) << "without the library no handle is asked";
}

// The handle and path are passed by reference: the library's 42 replaces the first, while the path
// must keep the caller's text.
TEST_F(WNetTest, NetWareConnectReturnsTheLibraryHandle) {
    NetWareClientPresent = -1;
    nw.handles["ALPHA_NW"] = 42;
    std::int32_t handle = 0;
    std::string path = "unchanged";
    wnConnectToServer("ALPHA_NW", kProtocolNcp, "pw", "ADMIN", handle, path);
    EXPECT_EQ(handle, 42);
    EXPECT_EQ(path, "unchanged");
}

// ---- disconnecting ----

TEST_F(WNetTest, MicrosoftDisconnectCancelsSysAndIpc) {
    EXPECT_EQ(Disconnect(kProtocolSmb), 0);
    EXPECT_EQ(Cancels(), (std::vector<std::string>{"\\\\ALPHA\\SYS", "\\\\ALPHA\\IPC$"}));
}

// Each Disconnect takes the next code from both queues. SYS answers 2250 both times, so IPC$
// decides the result: 0 for the first call, 2250 for the second.
TEST_F(WNetTest, NotConnectedIsQuietAndZeroOnlyWhenIpcGoes) {
    net.cancelAnswers["\\\\ALPHA\\SYS"] = {2250, 2250};
    net.cancelAnswers["\\\\ALPHA\\IPC$"] = {0, 2250};
    EXPECT_EQ(Disconnect(kProtocolSmb), 0);
    EXPECT_EQ(Disconnect(kProtocolSmb), 2250);
    EXPECT_TRUE(ui.Boxes().empty());
}

// The result shows how far the logout got: 0 when both steps succeed, 12 when only the detach
// fails, and the cancel's own 2250 when the logout fails.
struct NetWareLogoutCase {
    std::uint16_t logout, detach;
    std::int32_t result;
};

void PrintTo(const NetWareLogoutCase& c, std::ostream* os) { *os << c.logout << "/" << c.detach; }

class NetWareLogoutTest : public WNetTest, public ::testing::WithParamInterface<NetWareLogoutCase> {};

TEST_P(NetWareLogoutTest, NotConnectedNetWareServerIsLoggedOutAndDetached) {
    NetWareClientPresent = -1;
    nw.logoutAnswer = GetParam().logout;
    nw.detachAnswer = GetParam().detach;
    net.cancelAnswers["\\\\ALPHA\\SYS"] = {2250};
    EXPECT_EQ(Disconnect(kProtocolNcp, false, 42), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Table, NetWareLogoutTest,
                         ::testing::Values(NetWareLogoutCase{0, 0, 0}, NetWareLogoutCase{0, 0x8801, 12},
                                           NetWareLogoutCase{0x8801, 0, 2250}),
                         [](const auto& info) {
                             return "Logout" + std::to_string(info.param.logout) + "Detach" +
                                    std::to_string(info.param.detach);
                         });

// In the SMB tests below, 2401 leads to further attempts or a question. Here, with NCP and the
// library present, it goes straight back to the caller.
TEST_F(WNetTest, LibraryPresentReturnsFailuresWithoutMessages) {
    NetWareClientPresent = -1;
    net.cancelAnswers["\\\\ALPHA\\SYS"] = {2401};
    EXPECT_EQ(Disconnect(kProtocolNcp), 2401);
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_TRUE(nw.log.empty()) << "no handle, no logout";
}

// After 2401 the other form of the name is tried before the user is asked. \\ALPHA has no code
// queued, so it succeeds and the IPC$ cancel still follows.
TEST_F(WNetTest, OpenFilesFirstToggleTheSysEnding) {
    net.cancelAnswers["\\\\ALPHA\\SYS"] = {2401};
    EXPECT_EQ(Disconnect(kProtocolSmb), 0);
    EXPECT_EQ(Cancels(), (std::vector<std::string>{"\\\\ALPHA\\SYS", "\\\\ALPHA", "\\\\ALPHA\\IPC$"}));
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(WNetTest, OpenFilesAskAndNoAborts) {
    net.cancelAnswers["\\\\ALPHA\\SYS"] = {2401};
    // Both forms must report open files before the question appears. The error then names \\ALPHA,
    // the form tried last.
    net.cancelAnswers["\\\\ALPHA"] = {2401};
    ui.QueueAnswer(kAnswerNo);
    try {
        Disconnect(kProtocolSmb);
        FAIL() << "no error";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number(), 2401);
        EXPECT_EQ(e.Description(), "Disconnect from '\\\\ALPHA' aborted.");
    }
    ASSERT_EQ(ui.Boxes().size(), 1u);
    // In Windows message box flags 36 is 32 plus 4, the question icon with Yes and No buttons.
    EXPECT_EQ(ui.Boxes()[0].style, 36);
    EXPECT_EQ(ui.Boxes()[0].title, "Warning");
    EXPECT_EQ(ui.Boxes()[0].text,
              "There are open files on '\\\\ALPHA'. Disconnecting now may affect other applications using this "
              "resource!\nClose any application that may be using this resource and click 'Yes'\nOR  Click 'No' to "
              "abort.\n\nForce disconnect ?");
}

// Each form is tried plain and then forced, hence two codes per name. The form switches after a
// failed try but not after the user's Yes, which gives SYS, ALPHA, ALPHA forced, SYS forced. That
// is why the final texts name \\ALPHA\SYS.
TEST_F(WNetTest, OpenFilesForcedStillFailingShowsThenRaises) {
    net.cancelAnswers["\\\\ALPHA\\SYS"] = {2401, 2401};
    net.cancelAnswers["\\\\ALPHA"] = {2401, 2401};
    ui.QueueAnswer(kAnswerYes);
    ui.QueueAnswer(kAnswerOk);
    try {
        Disconnect(kProtocolSmb);
        FAIL() << "no error";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Description(), "Disconnect from '\\\\ALPHA\\SYS' failed. Cannot close open files.");
    }
    EXPECT_EQ(Cancels(), (std::vector<std::string>{"\\\\ALPHA\\SYS", "\\\\ALPHA", "\\\\ALPHA forced",
                                                   "\\\\ALPHA\\SYS forced"}));
    ASSERT_EQ(ui.Boxes().size(), 2u);
    EXPECT_EQ(ui.Boxes()[1].text, "Could not disconnect from '\\\\ALPHA\\SYS'.\nClose any application that may be "
                                  "using this resource and retry the operation.");
    EXPECT_EQ(ui.Boxes()[1].style, 48);
}

// No plain round comes first, so one code per form is enough, and the only box is the closing
// warning with style 48, not the question with style 36.
TEST_F(WNetTest, ForcedFromTheStartNeverAsks) {
    net.cancelAnswers["\\\\ALPHA\\SYS"] = {2401};
    net.cancelAnswers["\\\\ALPHA"] = {2401};
    ui.QueueAnswer(kAnswerOk);
    EXPECT_THROW(Disconnect(kProtocolSmb, true), RaisedError);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].style, 48);
}

struct DisconnectCase {
    std::uint32_t code;
    const char* message;
};

void PrintTo(const DisconnectCase& c, std::ostream* os) { *os << c.code; }

class DisconnectMessageTest : public WNetTest, public ::testing::WithParamInterface<DisconnectCase> {};

TEST_P(DisconnectMessageTest, CodeGivesItsMessage) {
    net.cancelAnswers["\\\\ALPHA\\SYS"] = {GetParam().code};
    try {
        Disconnect(kProtocolSmb);
        FAIL() << "no error";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number(), static_cast<std::int32_t>(GetParam().code));
        EXPECT_EQ(e.Source(), "network interface ");
        EXPECT_EQ(e.Description(), GetParam().message);
    }
}

// The same code can read differently from the connect table: 53 reports a path that cannot be
// located there, but gets the numbered fallback here.
INSTANTIATE_TEST_SUITE_P(
    Table, DisconnectMessageTest,
    ::testing::Values(DisconnectCase{6, "'\\\\ALPHA\\SYS' is not a valid network resource."},
                      DisconnectCase{1206, "User profile for 'ALPHA' has an incorrect format."},
                      DisconnectCase{1205, "The system is unable to open the user profile to process persistent "
                                           "connections."},
                      DisconnectCase{2404, "'\\\\ALPHA\\SYS' is used by an active process and cannot be disconnected."},
                      DisconnectCase{1208, "Unexpected error occured while trying to disconnect."},
                      DisconnectCase{53, "Unexpected error (53) occured."}),
    [](const auto& info) { return "Code" + std::to_string(info.param.code); });

// The path wins over the server argument: ALPHA is passed, yet only the ALPHA_NW name is
// cancelled.
TEST_F(WNetTest, ConnectionPathIsTheNameCancelled) {
    Disconnect(kProtocolNcp, false, 0, "\\\\ALPHA_NW\\VOL1");
    EXPECT_EQ(Cancels(), (std::vector<std::string>{"\\\\ALPHA_NW\\VOL1"}));
}

// ---- user and connection queries ----

TEST_F(WNetTest, UserNameFitsSixtyThreeCharacters) {
    // 63 characters and the closing zero fill 64 places. A name of 64 would need 65, so it comes
    // back empty instead of cut short.
    net.users["\\\\ALPHA"] = std::string(63, 'u');
    net.users["\\\\BETA"] = std::string(64, 'u');
    net.users[""] = "me";
    EXPECT_EQ(wnGetUserLogin("\\\\ALPHA"), std::string(63, 'u'));
    EXPECT_EQ(wnGetUserLogin("\\\\BETA"), "");
    // 234 is the Windows code for more data being available. It is checked before the next query
    // can change the shared result.
    EXPECT_EQ(LastNetworkResult, 234);
    EXPECT_EQ(wnGetUserLogin(""), "me");
    EXPECT_EQ(wnGetUserLogin("\\\\GAMMA"), "");
}

TEST_F(WNetTest, NetworkConnectionRetriesOnceWithTheSizeAsked) {
    net.connections["F:"] = "\\\\ALPHA\\" + std::string(80, 'S');
    std::string remote;
    EXPECT_EQ(wnGetNetworkConnection("F:", remote), -1);
    EXPECT_EQ(remote, net.connections["F:"]);
    EXPECT_EQ(net.connectionCapacities, (std::vector<std::size_t>{64, 89}));
    // This function returns 0 for failure and -1 for success, leaving the cause in
    // LastNetworkResult.
    EXPECT_EQ(wnGetNetworkConnection("G:", remote), 0);
    EXPECT_EQ(LastNetworkResult, 2250);
}

}  // namespace
}  // namespace nimbrel::testing
