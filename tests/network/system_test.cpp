// The network layer against nimbrel-server: search over both networks,
// connecting and logging in, disconnecting, the workstation lookup, and a
// network that disappears. Each test starts its own daemon on a private
// shares root and stops it again, pass or fail.
#include <gtest/gtest.h>

#include <ostream>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "common/error.h"
#include "common/settings.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/connection_requests.h"
#include "netmgt/server_table.h"
#include "network/connect.h"
#include "network/discovery.h"
#include "network/network_state.h"
#include "network/workstation_connection.h"
#include "platform/automation.h"
#include "platform/network_client.h"
#include "platform/nwcalls.h"
#include "platform/qt/dbus_automation.h"
#include "tests/common/temp_dir.h"
#include "tests/network/network_fixture.h"
#include "tests/network/system_daemon.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/free_port.h"

namespace nimbrel::testing {
namespace {

// Runs the real network layer against a daemon of its own, with only the user scripted. A test
// picks the NetWare library, calls Start, and then connects or searches through the server table.
class SystemTest : public ::testing::Test {
protected:
    // Options of the daemon beyond its folders.
    virtual std::vector<std::string> DaemonArgs() const { return {}; }

    // The daemon comes first, because the environment is filled from its socket and shares paths.
    // After a skip the test body does not run, but TearDown still does.
    void SetUp() override {
        // The shares are a FUSE mount: without FUSE there is nothing to test against.
        if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "FUSE is not available here";
        daemon = std::make_unique<Daemon>(dir.Path(), DaemonArgs());
        ::setenv("NIMBREL_CONFIG_DIR", dir.Path().c_str(), 1);
        ::setenv("NIMBREL_NETWORK_CLIENT", "sim", 1);
        ::setenv("NIMBREL_PROVIDER_SOCKET", daemon->ProviderSocket().c_str(), 1);
        ::setenv("NIMBREL_SHARES_ROOT", daemon->SharesRoot().c_str(), 1);
        ::setenv("NIMBREL_PROVIDER_TIMEOUT_MS", "3000", 1);
        UseNetWareLibrary(true);
        SetProgramIdentity(ProgramIdentity{});
        ResetTraceForTests();
        ResetServerTableForTests();
        ResetNetworkStateForTests();
        InstallNetworkTexts();
        // No client object is installed, so the choice falls to the environment set above.
        platform::SetNetworkClient(nullptr);
        // A daemon that exited while starting up fails the test here, with its log as the message.
        ASSERT_TRUE(daemon->Running()) << dir.Read("daemon.log");
    }
    // The registered pointers are cleared while the fixture's members still exist; the factory is
    // destroyed only afterwards, with the fixture.
    void TearDown() override {
        SetWorkstationAddressSource(nullptr);
        platform::SetAutomationFactory(nullptr);
        platform::SetNetworkClient(nullptr);
        platform::UnloadNWCallsForTests();
        ResetServerTableForTests();
        for (const char* v : {"NIMBREL_CONFIG_DIR", "NIMBREL_NETWORK_CLIENT", "NIMBREL_PROVIDER_SOCKET",
                              "NIMBREL_SHARES_ROOT", "NIMBREL_PROVIDER_TIMEOUT_MS", "NIMBREL_NWCALLS"})
            ::unsetenv(v);
    }

    // Call it before Start, which settles whether a NetWare client is present. Absence is played
    // by a path in the private folder where no file exists. The temporary path string lives until
    // setenv has copied it.
    void UseNetWareLibrary(bool present) {
        platform::UnloadNWCallsForTests();
        ::setenv("NIMBREL_NWCALLS", present ? NIMBREL_TEST_NWCALLS : dir.File("missing.so").c_str(), 1);
    }
    // A failed assertion here leaves only this helper; the calling test goes on.
    void Start() {
        std::int16_t flags = 0;
        ASSERT_EQ(NetMgtStart(flags), 0);
    }
    // A table entry; connected with the given credentials.
    std::int16_t Connect(std::int16_t index, const std::string& name, std::int16_t protocol, const std::string& user,
                         const std::string& password) {
        // The last argument is true while the table has no slot for the index: with a size of 2,
        // index 2 gives true and index 1 gives false.
        NetMgt_Init_ServerStructureElement(index, name, protocol, ServerStructure.size() <= static_cast<std::size_t>(index));
        // Only ever raised, so connecting entry 1 again does not hide entry 2.
        if (ServerCount < index) ServerCount = index;
        // Taken after the entry is set up, since growing the table may move its elements and leave
        // an earlier reference dangling.
        ServerStructureElement& r = ServerStructure[static_cast<std::size_t>(index)];
        return NetMgtConnect(index, name, user, password, r.Status, r.ConnectionHandle);
    }
    // Reads on until the first missing or empty key, so a gap in the numbering ends the list.
    std::vector<std::string> Saved(const std::string& section) {
        std::vector<std::string> out;
        for (int n = 1;; ++n) {
            std::string v = ReadSettingText(section, "Server" + std::to_string(n), "", "mavren.ini");
            if (v.empty()) return out;
            out.push_back(v);
        }
    }
    // nimbrel-bindery on the session bus, used for the automation objects.
    void StartBinderyService(QProcess& service) {
        // Takes the environment as it is now, so the service process gets the socket and shares
        // paths that SetUp exported.
        service.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        service.start(NIMBREL_TEST_BINDERY, {"--stay"});
        ASSERT_TRUE(service.waitForStarted(10000));
        // A started process is not yet reachable; its name has to appear on the bus first. Events
        // are processed during the wait, for ten seconds at most.
        QDeadlineTimer deadline(10000);
        auto* bus = QDBusConnection::sessionBus().interface();
        while (!bus->isServiceRegistered(kBinderyProgId).value() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        factory = std::make_unique<platform::DBusAutomationFactory>(QDBusConnection::sessionBus(), 20000);
        // Only the pointer is registered; the fixture's member keeps the factory alive until after
        // TearDown.
        platform::SetAutomationFactory(factory.get());
    }
    static bool Has(const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    }

    // Declared first and so destroyed last: the daemon still has to unmount and clear its state
    // inside this folder.
    TempDir dir;
    std::unique_ptr<Daemon> daemon;
    std::unique_ptr<platform::DBusAutomationFactory> factory;
    ScriptedUi ui;
};

// Looks at the result twice: the lists saved per network, and the merged list returned through
// names and protocols.
TEST_F(SystemTest, SearchOverBothNetworksWithTheNetWareLibrary) {
    Start();
    ASSERT_EQ(NetWareClientPresent, -1);
    // The bindery is scanned through a NetWare connection of our own.
    ASSERT_EQ(Connect(1, "AURORA_NW", kProtocolNcp, "SUPERVISOR", "NIMBREL"), 0);
    EXPECT_NE(ServerStructure[1].ConnectionHandle, 0);

    std::vector<std::string> names;
    std::vector<std::int16_t> protocols;
    // -1 asks for a search outright; the next test starts from 0 instead.
    std::int16_t search = -1;
    std::int16_t n = NetMgtFindCDServers(names, protocols, search);

    auto smb = Saved(kSectionSmbServers);
    EXPECT_TRUE(Has(smb, "AURORA")) << ::testing::PrintToString(smb);
    EXPECT_TRUE(Has(smb, "BOREAS"));
    EXPECT_EQ(std::count(smb.begin(), smb.end(), "AURORA"), 1) << "listed in two domains, saved once";
    // These names turn up on the simulated network but must not be taken for CD servers.
    for (const char* foreign : {"FILESRV", "PRINTGATE", "BACKUP"}) EXPECT_FALSE(Has(smb, foreign)) << foreign;
    auto ncp = Saved(kSectionNcpServers);
    EXPECT_TRUE(Has(ncp, "AURORA_NW")) << ::testing::PrintToString(ncp);
    EXPECT_TRUE(Has(ncp, "CALYX"));
    EXPECT_TRUE(std::is_sorted(ncp.begin(), ncp.end()));

    std::vector<std::string> merged;
    // Entries count from 1 to n, so index 0 is passed over. CALYX with protocol 1 becomes
    // "CALYX/1", which checks name and protocol together.
    for (int i = 1; i <= n; ++i) merged.push_back(names[i] + "/" + std::to_string(protocols[i]));
    EXPECT_TRUE(Has(merged, "AURORA_NW/1")) << ::testing::PrintToString(merged);
    // AURORA is in the saved SMB list, yet the merged list keeps only its NetWare entry,
    // AURORA_NW.
    EXPECT_FALSE(Has(merged, "AURORA/2")) << "one server seen on both networks is listed once";
    EXPECT_TRUE(Has(merged, "BOREAS/2"));
    EXPECT_TRUE(Has(merged, "CALYX/1"));
}

// With the library path leading nowhere, the NetWare servers can only come from the service
// reached over D-Bus, hence the skip when there is no session bus.
TEST_F(SystemTest, SearchWithoutTheLibraryUsesTheBinderyService) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    UseNetWareLibrary(false);
    Start();
    ASSERT_EQ(NetWareClientPresent, 0);
    QProcess service;
    StartBinderyService(service);

    std::vector<std::string> names;
    std::vector<std::int16_t> protocols;
    std::int16_t search = 0;  // nothing saved: searches anyway
    std::int16_t n = NetMgtFindCDServers(names, protocols, search);
    // The search flag comes back as -1 although 0 went in, which shows that the empty lists led to
    // a search.
    EXPECT_EQ(search, -1);
    auto ncp = Saved(kSectionNcpServers);
    EXPECT_TRUE(Has(ncp, "AURORA_NW")) << ::testing::PrintToString(ncp);
    EXPECT_TRUE(Has(ncp, "CALYX"));
    // AURORA_NW, BOREAS and CALYX make three; a lower bound leaves room for more servers in the
    // simulation.
    EXPECT_GE(n, 3);

    service.kill();
    service.waitForFinished(5000);
}

// One row of the login table. The message is compared only when error is not 0.
struct LoginCase {
    const char* name;
    const char* server;
    const char* user;
    const char* password;
    std::int32_t error;  // 0: logged in
    const char* message;
};

// GoogleTest finds this through the argument's namespace and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class LoginTest : public SystemTest, public ::testing::WithParamInterface<LoginCase> {};

// A good login returns 0 and marks the entry connected; a bad one raises an error whose number and
// text are both compared, and must leave Status at 0.
TEST_P(LoginTest, RightAndWrongCredentials) {
    Start();
    const LoginCase& c = GetParam();
    if (c.error == 0) {
        EXPECT_EQ(Connect(1, c.server, kProtocolSmb, c.user, c.password), 0);
        EXPECT_EQ(ServerStructure[1].Status, -1);
        EXPECT_GE(ServerStructure[1].ProtocolHandle, 1) << "protocol file open through the share";
        return;
    }
    try {
        Connect(1, c.server, kProtocolSmb, c.user, c.password);
        // Reached only if no error was raised; without it a wrongly accepted password would pass
        // unnoticed.
        ADD_FAILURE() << "logged in";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number(), c.error);
        EXPECT_EQ(e.Description(), c.message);
    }
    EXPECT_EQ(ServerStructure[1].Status, 0);
}

// The row's name becomes the end of the test name, as in RightAndWrongCredentials/UnknownUser, so
// names must be unique and made of letters and digits. In the last message the escapes stand for
// \\ZETA\SYS.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginTest,
    ::testing::Values(
        LoginCase{"Supervisor", "AURORA", "SUPERVISOR", "NIMBREL", 0, ""},
        LoginCase{"User", "AURORA", "MARY", "MARY", 0, ""},
        LoginCase{"WrongPassword", "AURORA", "MARY", "JOHN", 86,
                  "Your password to 'AURORA' is invalid. Retry logging on with a different password."},
        LoginCase{"EmptyPassword", "AURORA", "MARY", "", 86,
                  "Your password to 'AURORA' is invalid. Retry logging on with a different password."},
        LoginCase{"UnknownUser", "AURORA", "NOBODY", "X", 5, "Access to 'AURORA' is denied."},
        LoginCase{"UnknownServer", "ZETA", "SUPERVISOR", "NIMBREL", 53, "Network path '\\\\ZETA\\SYS' cannot be located."}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusal comes back as return value 60, with no error raised and no message box. The
// disconnect that follows gives 2250, which shows that the connection was already taken down.
TEST_F(SystemTest, ServerOlderThanFourIsDisconnectedAgain) {
    Start();
    EXPECT_EQ(Connect(1, "DORADO", kProtocolSmb, "SUPERVISOR", "NIMBREL"), 60);
    EXPECT_TRUE(ui.Boxes().empty());
    // Nothing is left to cancel, and without a connection the protocol file stays shut.
    std::int32_t handle = 0;
    // The answer is queued before the call, because the box is answered while NetMgtDisconnect is
    // still running.
    ui.QueueAnswer(kAnswerOk);
    EXPECT_EQ(NetMgtDisconnect(1, "DORADO", handle, 0), 2250);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].title, "Logout Failed.");
}

// Without the NetWare library the failures of a disconnect reach the user.
TEST_F(SystemTest, DisconnectWithOpenFilesAsksAndForces) {
    UseNetWareLibrary(false);
    Start();
    ASSERT_EQ(Connect(1, "AURORA", kProtocolSmb, "SUPERVISOR", "NIMBREL"), 0);
    // A file held open on the connected share.
    std::ifstream open(daemon->SharesRoot() + "/AURORA/SYS/$NETMGT$.QDX");
    ASSERT_TRUE(open.is_open());

    // Answering No must raise 2401 and leave the connection and its protocol file in use.
    ui.QueueAnswer(kAnswerNo);
    try {
        NetMgtDisconnect(1, "AURORA", ServerStructure[1].ConnectionHandle, 0);
        ADD_FAILURE() << "disconnected with open files";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number(), 2401);
        EXPECT_EQ(e.Description(), "Disconnect from '\\\\AURORA' aborted.");
    }
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_GE(ServerStructure[1].ProtocolHandle, 1) << "still usable after the abort";

    // Answering Yes disconnects in spite of the open file.
    ui.QueueAnswer(kAnswerYes);
    EXPECT_EQ(NetMgtDisconnect(1, "AURORA", ServerStructure[1].ConnectionHandle, 0), 0);
    // The boxes add up over the whole test: one from the refused attempt and one from this.
    EXPECT_EQ(ui.Boxes().size(), 2u);
}

// The first disconnect has to be silent, which is why no answer is queued for it; the second finds
// nothing to cancel and reports that in a box.
TEST_F(SystemTest, DisconnectAndDisconnectAgain) {
    UseNetWareLibrary(false);
    Start();
    ASSERT_EQ(Connect(1, "AURORA", kProtocolSmb, "SUPERVISOR", "NIMBREL"), 0);
    EXPECT_EQ(NetMgtDisconnect(1, "AURORA", ServerStructure[1].ConnectionHandle, 0), 0);
    EXPECT_EQ(ServerStructure[1].ProtocolHandle, 0);
    EXPECT_TRUE(ui.Boxes().empty());
    // Not connected any more: 2250, and the protocol file cannot be opened again.
    ui.QueueAnswer(kAnswerOk);
    EXPECT_EQ(NetMgtDisconnect(1, "AURORA", ServerStructure[1].ConnectionHandle, 0), 2250);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Unable to continue working with server 'AURORA' .");
    EXPECT_EQ(ui.Boxes()[0].title, "Logout Failed.");
    // The failed attempt to go on working with the server must not leave a stale handle in the
    // entry.
    EXPECT_EQ(ServerStructure[1].ProtocolHandle, 0);
}

// The return value alone would not prove the detach, so the library is asked directly: a result
// other than 0 means it has no handle for the server any more.
TEST_F(SystemTest, NetWareDisconnectLogsOutAndDetaches) {
    Start();
    ASSERT_EQ(Connect(1, "AURORA_NW", kProtocolNcp, "SUPERVISOR", "NIMBREL"), 0);
    ASSERT_NE(ServerStructure[1].ConnectionHandle, 0);
    EXPECT_EQ(NetMgtDisconnect(1, "AURORA_NW", ServerStructure[1].ConnectionHandle, 0), 0);
    std::uint32_t handle = 0;
    EXPECT_NE(platform::NWCalls().NWGetConnectionHandle("AURORA_NW", handle), 0) << "detached";
}

// Connects one entry per network and expects the lookup to give a connection number that the
// server resolves to the user who logged in there.
TEST_F(SystemTest, WorkstationLookupOverBothNetworks) {
    Start();
    ASSERT_EQ(Connect(1, "AURORA", kProtocolSmb, "MARY", "MARY"), 0);
    ASSERT_EQ(Connect(2, "AURORA_NW", kProtocolNcp, "SUPERVISOR", "NIMBREL"), 0);
    // The address the simulated servers see for this workstation.
    SetWorkstationAddressSource([] { return std::string("127.0.0.1"); });

    std::int32_t smb = FindWorkstationConnection(1);
    ASSERT_GT(smb, 0);
    ConnectionRecord record;
    ASSERT_EQ(NetMgtGetConnectionInfo(1, static_cast<std::int16_t>(smb), record), 0);
    // The name is cut at its first null character, so MARY followed by nulls compares as MARY.
    // Without a null the whole field is compared.
    EXPECT_EQ(record.UserName.substr(0, record.UserName.find('\0')), "MARY");

    std::int32_t ncp = FindWorkstationConnection(2);
    ASSERT_GT(ncp, 0);
    ASSERT_EQ(NetMgtGetConnectionInfo(2, static_cast<std::int16_t>(ncp), record), 0);
    EXPECT_EQ(record.UserName.substr(0, record.UserName.find('\0')), "SUPERVISOR");
    EXPECT_TRUE(ui.Boxes().empty());

    // An address the server has not seen makes the lookup fail, although the connection itself is
    // still open.
    SetWorkstationAddressSource([] { return std::string("127.0.0.99"); });
    EXPECT_EQ(FindWorkstationConnection(1), -1) << "not listed: -1 without a message";
    EXPECT_TRUE(ui.Boxes().empty());
}

// Without the library the lookup goes through the bindery service, another
// process: it must still find the connection this program made.
TEST_F(SystemTest, BinderyServiceFindsTheConnectionOfTheCallingProgram) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    UseNetWareLibrary(false);
    Start();
    // Connected before the service starts, so the service has to find a connection that it did not
    // make.
    ASSERT_EQ(Connect(1, "AURORA_NW", kProtocolNcp, "MARY", "MARY"), 0);
    QProcess service;
    StartBinderyService(service);

    std::int32_t number = FindWorkstationConnection(1);
    ASSERT_GT(number, 0);
    ConnectionRecord record;
    ASSERT_EQ(NetMgtGetConnectionInfo(1, static_cast<std::int16_t>(number), record), 0);
    EXPECT_EQ(record.UserName.substr(0, record.UserName.find('\0')), "MARY");
    EXPECT_TRUE(ui.Boxes().empty());

    // The factory is taken out before its service is killed, so nothing later in the test can call
    // an object whose process is gone.
    platform::SetAutomationFactory(nullptr);
    service.kill();
    service.waitForFinished(5000);
}

// The daemon is stopped only after a normal start, so the layer is already initialised when its
// network goes away.
TEST_F(SystemTest, NetworkThatDisappearsGivesItsMessageQuickly) {
    Start();
    daemon->Stop();
    auto start = std::chrono::steady_clock::now();
    try {
        Connect(1, "AURORA", kProtocolSmb, "SUPERVISOR", "NIMBREL");
        ADD_FAILURE() << "connected without a network";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number(), 1222);
        EXPECT_EQ(e.Description(), "The network is not present.");
    }
    // The provider timeout is set to 3000 ms; the ten-second limit leaves room for slow machines
    // but still catches a hang.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// The workstation starts logged in to AURORA over NetWare.
class StartupLoginTest : public SystemTest {
protected:
    // Called from SetUp, when the folder already exists and the daemon does not, so the password
    // file is in place before the daemon reads it.
    std::vector<std::string> DaemonArgs() const override {
        // The start-up login's password is checked; it never goes on the command line.
        dir.Write("netware-password", "NIMBREL\n");
        return {"--netware-login", "AURORA_NW:SUPERVISOR", "--netware-password-file", dir.File("netware-password")};
    }
};

// Makes no connection itself: the start-up login alone must give Start a connection ID, which is
// also the default, and that must be enough to scan for NetWare servers.
TEST_F(StartupLoginTest, LibraryFindsTheDefaultConnectionAtStart) {
    Start();
    EXPECT_NE(StartConnectionID, -1);
    EXPECT_EQ(StartConnectionID, DefaultConnectionID);
    NetMgt_FindAll_NCP_CDServers_InTheNetwork();
    auto ncp = Saved(kSectionNcpServers);
    EXPECT_TRUE(Has(ncp, "AURORA_NW")) << ::testing::PrintToString(ncp);
    EXPECT_TRUE(Has(ncp, "CALYX"));
}

TEST_F(StartupLoginTest, BinderyServiceTellsTheConnectionNumber) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    UseNetWareLibrary(false);
    Start();
    QProcess service;
    StartBinderyService(service);

    // Only fills in the table entry; no login is made, as the workstation already has its
    // connection.
    NetMgt_Init_ServerStructureElement(1, "AURORA_NW", kProtocolNcp, true);
    std::int32_t number = FindWorkstationConnection(1);
    EXPECT_GT(number, 0);
    // The same connection as the protocol file reaches, seen from the server.
    std::int16_t index = 1;
    // Connect would have opened the protocol file. Here it is opened separately, since the query
    // below goes to the server through it.
    ASSERT_EQ(NetMgt_ServerProtocolEnable(index), 0);
    ConnectionRecord record;
    ASSERT_EQ(NetMgtGetConnectionInfo(1, static_cast<std::int16_t>(number), record), 0);
    EXPECT_EQ(record.UserName.substr(0, record.UserName.find('\0')), "SUPERVISOR");

    platform::SetAutomationFactory(nullptr);
    service.kill();
    service.waitForFinished(5000);
}

// A free UDP port on loopback for the daemon's datagrams.
using nimbrel::testing::FreeUdpPort;

// The Microsoft-networking lookup with the real address echo on loopback.
class EchoTest : public SystemTest {
protected:
    // Passing --udp-port also keeps Daemon from adding --no-datagrams, so this daemon does answer
    // datagrams.
    std::vector<std::string> DaemonArgs() const override {
        return {"--udp-address", "127.0.0.2", "--udp-port", std::to_string(port), "--broadcast", "127.255.255.255"};
    }
    // Chosen once when the fixture is constructed, before SetUp asks for the arguments; the daemon
    // and the test's environment then use the same number.
    std::uint16_t port = FreeUdpPort();
};

TEST_F(EchoTest, WorkstationLookupThroughTheAddressEcho) {
#ifndef NIMBREL_HAVE_WORKSTATION_ADDRESS
    // Leaves the test at once; the rest is still compiled but does not run.
    GTEST_SKIP() << "no datagram layer in this tree";
#endif
    ::setenv("NIMBREL_DATAGRAM_PORT", std::to_string(port).c_str(), 1);
    ::setenv("NIMBREL_BROADCAST_ADDRESS", "127.255.255.255", 1);
    // The port and broadcast address have to be in the environment before the network layer starts
    // and looks itself up.
    Start();
    ASSERT_EQ(Connect(1, "AURORA", kProtocolSmb, "MARY", "MARY"), 0);
    // Its result is kept, and the two variables are cleared before it is checked, because a failed
    // assertion would leave the test and TearDown does not clear them.
    std::int32_t number = FindWorkstationConnection(1);
    ::unsetenv("NIMBREL_DATAGRAM_PORT");
    ::unsetenv("NIMBREL_BROADCAST_ADDRESS");
    ASSERT_GT(number, 0) << ::testing::PrintToString(ui.Boxes().size());
    ConnectionRecord record;
    ASSERT_EQ(NetMgtGetConnectionInfo(1, static_cast<std::int16_t>(number), record), 0);
    EXPECT_EQ(record.UserName.substr(0, record.UserName.find('\0')), "MARY");
    EXPECT_TRUE(ui.Boxes().empty());
}

}  // namespace
}  // namespace nimbrel::testing

int main(int argc, char** argv) {
    // Qt needs the application object before events are processed or the session bus is used, so
    // it has to exist before the tests run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
