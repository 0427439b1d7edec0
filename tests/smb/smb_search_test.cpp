// The search of the Microsoft side over the smb network client, with no
// server configured: the servers that answer the datagram find request are
// listed by name and reached at the address they report. The simulator's
// AURORA reports 127.0.0.1, where its smbd listens (SmbPort names the port).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "common/error.h"
#include "common/helpers.h"
#include "common/settings.h"
#include "common/texts.h"
#include "common/trace.h"
#include "datagram/search.h"
#include "netmgt/server_table.h"
#include "network/connect.h"
#include "network/discovery.h"
#include "network/network_state.h"
#include "platform/network_client.h"
#include "platform/smb_finder.h"
#include "server/scenario/scenario.h"
#include "tests/smb/network_layers.h"
#include "tests/smb/smb_server.h"
#include "tests/support/free_port.h"
#include "tests/support/scripted_ui.h"

namespace nimbrel::testing {
namespace {

constexpr const char* kBroadcast = "127.255.255.255";

// One simulator serves the whole suite through the static members, while the settings folder and
// the scripted user are made anew for each case. Whatever a case changes in the shared simulator
// must therefore be undone in TearDown.
class SmbSearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returning here leaves server null. SetUp checks the same reason and skips before it
        // touches server.
        if (!SmbUnavailableReason().empty()) return;
        // The port was free when probed but is not held, so the daemon has to bind it itself. The
        // client is told the same number in SetUp.
        port = FreeUdpPort();
        scenario = new TempDir();
        std::string json = sim::DefaultScenarioJson();
        const std::string aurora = "\"address\": \"127.0.10.20\"";
        // The default scenario must contain this exact text, spacing included: if find returned
        // npos, replace would throw std::out_of_range.
        json.replace(json.find(aurora), aurora.size(), "\"address\": \"127.0.0.1\"");
        scenario->Write("scenario.json", json);
        server = new SmbServer({"--scenario", scenario->File("scenario.json"), "--udp-port", std::to_string(port),
                                "--broadcast", kBroadcast});
    }
    static void TearDownTestSuite() {
        // The server goes before the folder that holds the scenario file it was started with.
        delete server;
        delete scenario;
        server = nullptr;
        scenario = nullptr;
    }
    void SetUp() override {
        if (std::string why = SmbUnavailableReason(); !why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(server->Running()) << server->Folder().Read("daemon.log");
        const std::string aurora = server->Endpoint("AURORA");
        ::setenv("NIMBREL_CONFIG_DIR", config.Path().c_str(), 1);
        ::setenv("NIMBREL_NETWORK_CLIENT", "smb", 1);
        ::setenv("NIMBREL_SMB_PORT", aurora.substr(aurora.find(':') + 1).c_str(), 1);
        ::setenv("NIMBREL_SMB_TIMEOUT_MS", "5000", 1);
        ::setenv("NIMBREL_DATAGRAM_PORT", std::to_string(port).c_str(), 1);
        ::setenv("NIMBREL_BROADCAST_ADDRESS", kBroadcast, 1);
        ::setenv("NIMBREL_NWCALLS", config.File("missing.so").c_str(), 1);
        // The variables are set before the layers are reset and NetMgtStart runs, so the start
        // finds this case's ports and folder.
        ResetNetworkLayersForTests();
        platform::SetNetworkClient(nullptr);
        platform::SetSmbServerFinder(nullptr);
        std::int16_t flags = 0;
        ASSERT_EQ(NetMgtStart(flags), 0);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp skipped, hence the null check. A drop fault
        // left in place would keep BOREAS silent in the cases that follow.
        if (server) server->Simulator().Control("datagram-faults BOREAS clear");
        platform::SetNetworkClient(nullptr);
        platform::SetSmbServerFinder(nullptr);
        ResetServerTableForTests();
        for (const char* v : {"NIMBREL_CONFIG_DIR", "NIMBREL_NETWORK_CLIENT", "NIMBREL_SMB_PORT", "NIMBREL_SMB_TIMEOUT_MS",
                              "NIMBREL_DATAGRAM_PORT", "NIMBREL_BROADCAST_ADDRESS", "NIMBREL_NWCALLS"})
            ::unsetenv(v);
    }

    // The Microsoft half of Quillon's search, then the list it wrote.
    std::set<std::string> SearchedServers() {
        EXPECT_EQ(NetMgt_FindAll_SMB_CDServers_InTheNetwork(), 0);
        std::set<std::string> names;
        // The list is numbered from 1 and ends at the first empty entry: with Server1 and Server2
        // set and Server3 absent, two names come back. The set makes the order of the answers
        // irrelevant.
        for (int n = 1;; ++n) {
            std::string name = ReadSettingText(kSectionSmbServers, "Server" + std::to_string(n), "",
                                               GetProgramIdentity().settingsFile);
            if (name.empty()) break;
            names.insert(name);
        }
        return names;
    }

    TempDir config;
    ScriptedUi ui;
    static inline SmbServer* server = nullptr;
    static inline TempDir* scenario = nullptr;
    static inline std::uint16_t port = 0;
};

TEST_F(SmbSearchTest, TheDatagramSearchReportsNamesAndAddresses) {
    const auto result = datagram::FindServersWithin(platform::ReadDatagramSettings(), 1000);
    EXPECT_EQ(result.error, 0);
    std::map<std::string, std::pair<std::string, bool>> seen;  // name -> address, usable
    for (const auto& s : result.servers) seen[s.name] = {datagram::IpAddressText(s.address), datagram::HasUsableAddress(s)};
    EXPECT_EQ(seen["AURORA"], std::make_pair(std::string("127.0.0.1"), true));
    // BOREAS keeps its scenario address; AURORA's alone was rewritten in SetUpTestSuite.
    EXPECT_EQ(seen["BOREAS"], std::make_pair(std::string("127.0.10.21"), true));
    // A server still on its factory address is found but not reachable.
    ASSERT_TRUE(seen.count("NEWBOX1"));
    EXPECT_FALSE(seen["NEWBOX1"].second);
}

TEST_F(SmbSearchTest, TheSearchListsAnsweringServersAndALoginByNameReachesAurora) {
    const std::set<std::string> names = SearchedServers();
    EXPECT_TRUE(names.count("AURORA")) << ::testing::PrintToString(names);
    EXPECT_TRUE(names.count("BOREAS")) << ::testing::PrintToString(names);
    // NEWBOX1 does answer the find request, but without a usable address it must stay off the
    // list.
    EXPECT_FALSE(names.count("NEWBOX1")) << ::testing::PrintToString(names);

    // Quillon's login by name: the session goes where the datagram answer
    // said, the name alone being no host here.
    NetMgt_Init_ServerStructureElement(1, "AURORA", kProtocolSmb, ServerStructure.size() <= 1);
    ServerCount = 1;
    // The table is used from index 1, in step with ServerCount. The reference is taken after the
    // init call, once element 1 is there.
    ServerStructureElement& r = ServerStructure[1];
    ASSERT_EQ(NetMgtConnect(1, "AURORA", "SUPERVISOR", kSupervisorPassword, r.Status, r.ConnectionHandle), 0);
    std::string user;
    // The escaped literal is the UNC name \\AURORA; the user reported for it proves that the
    // session was really opened.
    EXPECT_EQ(platform::Network().GetUser("\\\\AURORA", 64, user), 0u);
    EXPECT_EQ(user, "SUPERVISOR");
    NetMgtDisconnect(1, "AURORA", r.ConnectionHandle, -1);
}

TEST_F(SmbSearchTest, AServerThatDoesNotAnswerIsNotListed) {
    // rfind with position 0 matches at the start alone: an answer beginning with "OK" gives 0,
    // anything else npos.
    ASSERT_EQ(server->Simulator().Control("datagram-faults BOREAS drop=always").rfind("OK", 0), 0u);
    const std::set<std::string> names = SearchedServers();
    EXPECT_TRUE(names.count("AURORA")) << ::testing::PrintToString(names);
    EXPECT_FALSE(names.count("BOREAS")) << ::testing::PrintToString(names);

    // Named in SmbServers, the silent server is listed all the same.
    ::setenv("NIMBREL_SMB_SERVERS", ("BOREAS=" + server->Endpoint("BOREAS")).c_str(), 1);
    // The first search ran before NIMBREL_SMB_SERVERS was set, so its client is dropped to let the
    // next search work with the new setting.
    platform::SetNetworkClient(nullptr);
    // BOREAS still drops its datagrams, as the fault is cleared in TearDown, so the setting is
    // what brings it in. AURORA is not named there and must be listed as well.
    const std::set<std::string> saved = SearchedServers();
    ::unsetenv("NIMBREL_SMB_SERVERS");
    EXPECT_TRUE(saved.count("AURORA")) << ::testing::PrintToString(saved);
    EXPECT_TRUE(saved.count("BOREAS")) << ::testing::PrintToString(saved);
}

}  // namespace
}  // namespace nimbrel::testing
