/*
 * Checks how a network client is chosen from settings and environment, how the mounts client works
 * on real folders, and how the sim client talks to a provider. The fixture gives each test a
 * private settings folder and a cleared environment. Sim tests place a FakeProvider at the socket
 * path named by SimConfiguration, shape its replies with Writer and read the recorded requests
 * back with Reader. Calls answer with a number; after kNetExtendedError the cause is fetched with
 * GetLastError.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "common/settings.h"
#include "platform/network_client.h"
#include "platform/nwcalls_proto.h"
#include "tests/common/temp_dir.h"
#include "tests/platform/fake_provider.h"

namespace nimbrel::platform {
namespace {

using namespace nimbrel::nwproto;
using testing::FakeProvider;
using testing::TempDir;

class NetworkClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("NIMBREL_CONFIG_DIR", dir.Path().c_str(), 1);
        // Variables inherited from the shell that runs the tests would otherwise override the
        // settings a test writes, so they are removed before each test and again after it.
        for (const char* v : {"NIMBREL_NETWORK_CLIENT", "NIMBREL_PROVIDER_SOCKET", "NIMBREL_SHARES_ROOT",
                              "NIMBREL_PROVIDER_TIMEOUT_MS"})
            ::unsetenv(v);
        SetNetworkClient(nullptr);
    }
    void TearDown() override {
        SetNetworkClient(nullptr);
        for (const char* v : {"NIMBREL_CONFIG_DIR", "NIMBREL_NETWORK_CLIENT", "NIMBREL_PROVIDER_SOCKET",
                              "NIMBREL_SHARES_ROOT", "NIMBREL_PROVIDER_TIMEOUT_MS"})
            ::unsetenv(v);
    }
    // Only names the socket; nothing listens there until a test creates a FakeProvider on the same
    // path. The timeout can be shortened for a test that has to sit it out.
    NetworkConfiguration SimConfiguration(int timeoutMs = 2000) {
        NetworkConfiguration c;
        c.client = "sim";
        c.providerSocket = dir.File("provider.sock");
        c.providerTimeoutMs = timeoutMs;
        return c;
    }
    TempDir dir;
};

// ---- configuration ----

TEST_F(NetworkClientTest, NothingConfiguredSaysSoThroughTheExtendedError) {
    // AddConnection itself reports only that there is more to ask. GetLastError then gives the
    // real code, kNetNoNetwork, and a text that must name the variable a user can set.
    EXPECT_EQ(Network().AddConnection("\\\\ALPHA\\SYS", "U", "P"), kNetExtendedError);
    std::uint32_t code = 0;
    std::string description, provider;
    ASSERT_EQ(Network().GetLastError(code, description, provider), kNetOk);
    EXPECT_EQ(code, kNetNoNetwork);
    EXPECT_EQ(description.rfind("No network is configured", 0), 0u) << description;
    EXPECT_NE(description.find("NIMBREL_NETWORK_CLIENT"), std::string::npos);
}

// The settings are read alone first; then the variables are added on top, and "sim" replaces the
// "mounts" that is still in the file.
TEST_F(NetworkClientTest, SettingsAndEnvironmentChooseTheClient) {
    WriteSettingText("Network", "Client", "mounts", "mavren.ini");
    WriteSettingText("Network", "SharesRoot", "/srv/a", "mavren.ini");
    NetworkConfiguration c = ReadNetworkConfiguration();
    EXPECT_EQ(c.client, "mounts");
    EXPECT_EQ(c.sharesRoot, "/srv/a");
    EXPECT_EQ(NetworkConfigurationProblem(c), "");

    ::setenv("NIMBREL_NETWORK_CLIENT", "sim", 1);
    ::setenv("NIMBREL_PROVIDER_SOCKET", "/run/p.sock", 1);
    ::setenv("NIMBREL_PROVIDER_TIMEOUT_MS", "250", 1);
    c = ReadNetworkConfiguration();
    EXPECT_EQ(c.client, "sim");
    EXPECT_EQ(c.providerSocket, "/run/p.sock");
    EXPECT_EQ(c.providerTimeoutMs, 250);
}

TEST_F(NetworkClientTest, ProviderSocketAloneMeansSimulator) {
    ::setenv("NIMBREL_PROVIDER_SOCKET", "/run/p.sock", 1);
    EXPECT_EQ(ReadNetworkConfiguration().client, "sim");
}

TEST_F(NetworkClientTest, IncompleteConfigurationsAreNamed) {
    NetworkConfiguration c;
    c.client = "mounts";
    EXPECT_NE(NetworkConfigurationProblem(c).find("no shares root"), std::string::npos);
    c.client = "nfs";
    EXPECT_NE(NetworkConfigurationProblem(c).find("Unknown network client 'nfs'"), std::string::npos);
    // smb needs nothing more: servers without an entry are reached by their names.
    c.client = "smb";
    EXPECT_EQ(NetworkConfigurationProblem(c), "");
}

// ---- mounts ----

TEST_F(NetworkClientTest, MountsConnectOnlyToSharesThatAreThere) {
    // SYS on ALPHA is the one share that exists. Its inner folder serves the path lookup further
    // down and the case of a remote name that goes too deep.
    std::filesystem::create_directories(dir.File("shares/ALPHA/SYS/dir"));
    NetworkConfiguration c;
    c.client = "mounts";
    c.sharesRoot = dir.File("shares");
    auto net = MakeMountsNetworkClient(c);
    struct Case {
        const char* remote;
        // The accepted names show that case does not matter, that the leading backslashes may be
        // missing, and that IPC$ needs no folder. Refused with 67 are missing servers and shares,
        // "..", which would lead out of the shares root, a server without a share, and a path
        // below a share.
        std::uint32_t answer;
    } cases[] = {{"\\\\ALPHA\\SYS", 0},  {"\\\\alpha\\sys", 0},    {"ALPHA\\SYS", 0},     {"\\\\ALPHA\\IPC$", 0},
                 {"\\\\ALPHA\\VOL1", 67}, {"\\\\BETA\\SYS", 67},   {"\\\\..\\SYS", 67},   {"\\\\ALPHA\\..", 67},
                 {"\\\\ALPHA", 67},       {"", 67},                {"\\\\ALPHA\\SYS\\dir", 67}};
    for (const auto& k : cases) EXPECT_EQ(net->AddConnection(k.remote, "U", "P"), k.answer) << k.remote;

    // The loop above connected SYS under three spellings, yet one cancel removes it and the second
    // finds nothing. IPC$ is still connected, so cancelling by server name succeeds once and then
    // has nothing left either.
    EXPECT_EQ(net->CancelConnection("\\\\ALPHA\\SYS", true, false), 0u);
    EXPECT_EQ(net->CancelConnection("\\\\ALPHA\\SYS", true, false), 2250u);
    EXPECT_EQ(net->CancelConnection("\\\\ALPHA", true, false), 0u) << "the rest of ALPHA's shares";
    EXPECT_EQ(net->CancelConnection("\\\\ALPHA", true, false), 2250u);

    std::string remote;
    std::size_t needed = 0;
    // By now all connections have been cancelled, so the share is worked out from where the path
    // lies under the shares root and not from the list of connections.
    EXPECT_EQ(net->GetConnection(dir.File("shares/ALPHA/SYS/dir"), 64, remote, needed), 0u);
    EXPECT_EQ(remote, "\\\\ALPHA\\SYS");
    EXPECT_EQ(net->GetConnection("/elsewhere", 64, remote, needed), 2250u);

    EnumHandle h = 0;
    std::vector<NetResource> entries;
    ASSERT_EQ(net->OpenEnum(kScopeGlobalNet, 1, 1, nullptr, h), 0u);
    // Opening the enumeration succeeds, but there is nothing to list, so the first read already
    // reports the end.
    EXPECT_EQ(net->EnumResource(h, -1, 4800, entries), kNetNoMoreItems);
    EXPECT_TRUE(entries.empty());
}

// ---- simulator ----

Bytes Reply(std::uint32_t answer) {
    Writer w;
    w.U32(answer);
    return w.Data();
}

TEST_F(NetworkClientTest, SimSendsTheRequestAndReturnsTheAnswer) {
    // 86 is passed through as it came: the client hands the provider's number to the caller
    // without translating it.
    FakeProvider provider(dir.File("provider.sock"), [](const Bytes&) { return Reply(86); });
    auto net = MakeSimNetworkClient(SimConfiguration());
    // A password of one zero byte must arrive as one character. Treating it as a C string anywhere
    // on the way would turn it into an empty one.
    EXPECT_EQ(net->AddConnection("\\\\ALPHA\\SYS", "ADMIN", std::string(1, '\0')), 86u);
    ASSERT_EQ(provider.Requests().size(), 1u);
    const Bytes request = provider.Requests()[0];
    Reader r(request);
    EXPECT_EQ(r.U16(), kAddConnection);
    EXPECT_EQ(r.U32(), static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(r.Text(), "\\\\ALPHA\\SYS");
    EXPECT_EQ(r.Text(), "ADMIN");
    EXPECT_EQ(r.Text(), std::string(1, '\0'));
    EXPECT_TRUE(r.AtEnd());
}

TEST_F(NetworkClientTest, SimWithoutProviderAnswersNoNetwork) {
    // With no socket to connect to, the answer is kNetNoNetwork directly and not the extended
    // error, but a description naming the socket is still kept for GetLastError.
    auto net = MakeSimNetworkClient(SimConfiguration());
    EXPECT_EQ(net->AddConnection("\\\\ALPHA\\SYS", "U", "P"), kNetNoNetwork);
    std::uint32_t code = 0;
    std::string description, provider;
    ASSERT_EQ(net->GetLastError(code, description, provider), kNetOk);
    EXPECT_NE(description.find("provider.sock"), std::string::npos);
}

// 1208 sends the client back for the provider's description; a provider
// that has none leaves no extended error (not an older one).
TEST_F(NetworkClientTest, ExtendedErrorAnswerBringsTheProvidersDescription) {
    // Atomic because the handler reads it on the provider's thread while the test changes it.
    std::atomic<bool> described = true;
    FakeProvider provider(dir.File("provider.sock"), [&](const Bytes& request) -> std::optional<Bytes> {
        Reader r(request);
        if (r.U16() != kGetLastError) return Reply(kNetExtendedError);
        Writer w;
        if (described) return w.U32(0).U32(1220).Text("Server 'ALPHA': no free connection slot.").Text("NetWare Services").Data();
        return w.U32(0).U32(0).Text("").Text("").Data();
    });
    auto net = MakeSimNetworkClient(SimConfiguration());
    std::uint32_t code = 0;
    std::string description, name, user;
    EXPECT_EQ(net->AddConnection("\\\\ALPHA\\SYS", "U", "P"), kNetExtendedError);
    ASSERT_EQ(net->GetLastError(code, description, name), kNetOk);
    EXPECT_EQ(code, 1220u);
    EXPECT_EQ(description, "Server 'ALPHA': no free connection slot.");
    EXPECT_EQ(name, "NetWare Services");
    // The failed call and one question for its description make two packets; the question carries
    // just the operation and the process id.
    ASSERT_EQ(provider.Requests().size(), 2u);
    const Bytes second = provider.Requests()[1];
    Reader asked(second);
    EXPECT_EQ(asked.U16(), kGetLastError);
    EXPECT_EQ(asked.U32(), static_cast<std::uint32_t>(::getpid()));
    EXPECT_TRUE(asked.AtEnd());

    described = false;
    EXPECT_EQ(net->GetUser("ALPHA", 64, user), kNetExtendedError);
    EXPECT_NE(net->GetLastError(code, description, name), kNetOk);
}

TEST_F(NetworkClientTest, SilentProviderIsGivenUpWithinTheTimeout) {
    // The request is received but gets no reply, which differs from having no provider at all. The
    // client waits 200 ms; the limit of 3 seconds leaves room for a slow machine.
    FakeProvider provider(dir.File("provider.sock"), [](const Bytes&) { return std::nullopt; });
    auto net = MakeSimNetworkClient(SimConfiguration(200));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(net->CancelConnection("\\\\ALPHA\\SYS", true, false), kNetNoNetwork);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(NetworkClientTest, UnreadableRepliesGiveTheExtendedError) {
    // Two bytes are too few for the 32-bit answer. Four zero bytes followed by a 9 begin like a
    // success, but AddConnection expects nothing after the answer, so the extra byte must not pass
    // unnoticed.
    for (Bytes bad : {Bytes{1, 2}, Bytes{0, 0, 0, 0, 9}}) {
        FakeProvider provider(dir.File("provider.sock"), [&](const Bytes&) { return bad; });
        auto net = MakeSimNetworkClient(SimConfiguration());
        EXPECT_EQ(net->AddConnection("\\\\ALPHA\\SYS", "U", "P"), kNetExtendedError);
        std::string user;
        EXPECT_EQ(net->GetUser("", 64, user), kNetExtendedError);
    }
}

TEST_F(NetworkClientTest, SimEnumerationIsHandedOutByBufferSize) {
    FakeProvider provider(dir.File("provider.sock"), [](const Bytes&) {
        Writer w;
        w.U32(0).U32(5);
        for (int i = 0; i < 5; ++i) w.Entry(Resource{2, 0, 2, 2, "", "\\\\S" + std::to_string(i), "Nimbrel v4", "Net"});
        return std::optional<Bytes>(w.Data());
    });
    auto net = MakeSimNetworkClient(SimConfiguration());
    EnumHandle h = 0;
    NetResource parent{2, 0, 1, 2, "", "DOMAIN", "", "Net"};
    ASSERT_EQ(net->OpenEnum(2, 1, 2, &parent, h), 0u);
    std::vector<NetResource> entries;
    // Each record takes 32 bytes and its texts with their zeros: 32 + 0+5+10+3 + 4 = 54.
    EXPECT_EQ(net->EnumResource(h, -1, 120, entries), 0u);
    // Two records take 108 bytes and a third would make 162, more than the 120 offered, so the
    // call succeeds with two.
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].remoteName, "\\\\S0");
    // A count of 1 limits the call even though the buffer has room, where -1 sets no limit. This
    // hands out the third record.
    EXPECT_EQ(net->EnumResource(h, 1, 4800, entries), 0u);
    EXPECT_EQ(entries.size(), 1u);
    // 10 bytes cannot hold even one record. The answer is kNetMoreData and nothing is used up, as
    // the next call still delivers the two remaining records.
    EXPECT_EQ(net->EnumResource(h, -1, 10, entries), kNetMoreData);
    EXPECT_EQ(net->EnumResource(h, -1, 4800, entries), 0u);
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(net->EnumResource(h, -1, 4800, entries), kNetNoMoreItems);
    EXPECT_EQ(net->CloseEnum(h), 0u);
    EXPECT_EQ(net->EnumResource(h, -1, 4800, entries), kNetInvalidHandle);

    // Operation and process id are skipped; then come the three numbers given to OpenEnum in their
    // order, a flag for the parent, and the parent itself.
    const Bytes request = provider.Requests()[0];
    Reader r(request);
    r.U16();
    r.U32();
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), 1u) << "a parent is sent";
    EXPECT_EQ(r.Entry().remoteName, "DOMAIN");
}

TEST_F(NetworkClientTest, EnumerationCountBeyondThePacketIsRefused) {
    FakeProvider provider(dir.File("provider.sock"), [](const Bytes&) {
        Writer w;
        // Announces over four billion entries and sends none. The count has to be held against
        // what the packet contains, and OpenEnum already refuses it, before any handle is used.
        w.U32(0).U32(0xFFFFFFFF);
        return std::optional<Bytes>(w.Data());
    });
    auto net = MakeSimNetworkClient(SimConfiguration());
    EnumHandle h = 0;
    EXPECT_EQ(net->OpenEnum(2, 1, 1, nullptr, h), kNetExtendedError);
}

TEST_F(NetworkClientTest, SimUserNameMustFitTheBuffer) {
    FakeProvider provider(dir.File("provider.sock"), [](const Bytes&) {
        Writer w;
        w.U32(0).Text(std::string(64, 'u'));
        return std::optional<Bytes>(w.Data());
    });
    auto net = MakeSimNetworkClient(SimConfiguration());
    std::string user;
    // 64 characters need 65 places with the closing zero, so a size of 64 is one short and 65 just
    // fits.
    EXPECT_EQ(net->GetUser("", 64, user), kNetMoreData);
    EXPECT_EQ(net->GetUser("", 65, user), 0u);
    EXPECT_EQ(user, std::string(64, 'u'));
}

}  // namespace
}  // namespace nimbrel::platform
