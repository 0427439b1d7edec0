// The smb client's settings and its table of answers, without a server.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "common/settings.h"
#include "platform/network_client.h"
#include "platform/smb_errors.h"
#include "platform/smb_session.h"
#include "tests/common/temp_dir.h"

namespace nimbrel::platform {
namespace {

using testing::TempDir;

// Every variable that could override a setting in these tests. A new one has to be added here, or
// a value from the developer's shell could decide the result.
constexpr const char* kVariables[] = {"NIMBREL_NETWORK_CLIENT", "NIMBREL_SMB_SERVERS", "NIMBREL_SMB_PORT",
                                      "NIMBREL_SMB_PROTOCOLS", "NIMBREL_SMB_TIMEOUT_MS", "NIMBREL_SMB_DOMAIN"};

class SmbSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("NIMBREL_CONFIG_DIR", dir.Path().c_str(), 1);
        // Cleared before the test as well as after it, because the environment wins over the
        // settings file and a leftover value would hide what the file says.
        for (const char* v : kVariables) ::unsetenv(v);
    }
    void TearDown() override {
        ::unsetenv("NIMBREL_CONFIG_DIR");
        for (const char* v : kVariables) ::unsetenv(v);
    }
    TempDir dir;
};

TEST_F(SmbSettingsTest, SettingsAndEnvironmentDescribeTheServers) {
    WriteSettingText("Network", "Client", "smb", "mavren.ini");
    // One list covers three cases: a lower-case name is stored in capitals, blanks around name and
    // address are trimmed, and an entry without "=" is dropped without spoiling the others.
    WriteSettingText("Network", "SmbServers", "aurora=127.0.0.1:4450, BOREAS = 127.0.0.1 ,junk", "mavren.ini");
    // The range is split at the dash and each half put in capitals, giving NT1 as the minimum and
    // SMB3 as the maximum.
    WriteSettingText("Network", "SmbProtocols", "nt1-smb3", "mavren.ini");
    NetworkConfiguration c = ReadNetworkConfiguration();
    EXPECT_EQ(c.client, "smb");
    // An empty text means that no problem was found.
    EXPECT_EQ(NetworkConfigurationProblem(c), "");
    EXPECT_EQ(c.smbServers, (std::map<std::string, std::string>{{"AURORA", "127.0.0.1:4450"}, {"BOREAS", "127.0.0.1"}}));
    EXPECT_EQ(c.smbProtocolMin, "NT1");
    EXPECT_EQ(c.smbProtocolMax, "SMB3");
    // Port, timeout and domain were set neither in the file nor in the environment, so these three
    // are the built-in defaults.
    EXPECT_EQ(c.smbPort, 445);
    EXPECT_EQ(c.smbTimeoutMs, 5000);
    EXPECT_EQ(c.smbDomain, "WORKGROUP");

    ::setenv("NIMBREL_SMB_SERVERS", "CALYX=127.0.0.9", 1);
    ::setenv("NIMBREL_SMB_PORT", "1445", 1);
    ::setenv("NIMBREL_SMB_TIMEOUT_MS", "700", 1);
    ::setenv("NIMBREL_SMB_DOMAIN", "NIMBREL", 1);
    c = ReadNetworkConfiguration();
    // The variable replaces the whole list and is not merged with it: AURORA and BOREAS from the
    // file are gone.
    EXPECT_EQ(c.smbServers, (std::map<std::string, std::string>{{"CALYX", "127.0.0.9"}}));
    EXPECT_EQ(c.smbPort, 1445);
    EXPECT_EQ(c.smbTimeoutMs, 700);
    EXPECT_EQ(c.smbDomain, "NIMBREL");

    // Out of range: the defaults stand.
    ::setenv("NIMBREL_SMB_PORT", "70000", 1);
    ::setenv("NIMBREL_SMB_TIMEOUT_MS", "0", 1);
    // 70000 does not fit a 16-bit port and a timeout of 0 is not accepted. Each falls back to its
    // default, 445 and 5000, and not to the value read before.
    c = ReadNetworkConfiguration();
    EXPECT_EQ(c.smbPort, 445);
    EXPECT_EQ(c.smbTimeoutMs, 5000);
}

TEST(SmbEndpoint, NamesPortsAndAddresses) {
    NetworkConfiguration c;
    // Deliberately not 445, so that an endpoint which ignored the configured port would be
    // noticed.
    c.smbPort = 1445;
    c.smbServers = {{"AURORA", "127.0.0.1:4450"}, {"BOREAS", "localhost"}};
    // An expected nullopt means that the text is refused as a whole. Port 0, 65536 as the first
    // number past the range, trailing letters, an empty port and an empty host are all refused and
    // not replaced by the default port.
    struct Case {
        const char* server;
        std::optional<SmbEndpoint> expected;
    } cases[] = {
        {"aurora", SmbEndpoint{"127.0.0.1", 4450}},  // from the setting, in any case
        {"BOREAS", SmbEndpoint{"localhost", 1445}},  // setting without port: the default port
        {"CALYX", SmbEndpoint{"CALYX", 1445}},       // not listed: the name itself
        {"127.0.0.7:139", SmbEndpoint{"127.0.0.7", 139}},
        {"[::1]:4450", SmbEndpoint{"::1", 4450}},
        {"DORADO:0", std::nullopt},
        {"DORADO:65536", std::nullopt},
        {"DORADO:44x", std::nullopt},
        {"DORADO:", std::nullopt},
        {":4450", std::nullopt},
    };
    for (const auto& k : cases) EXPECT_EQ(SmbEndpointFor(k.server, c), k.expected) << k.server;
}

// The step matters only for EACCES and EPERM: while the session is set up they mean a wrong
// password, on the share they mean that access is denied. The other errors listed give the same
// answer in both steps. Unreachable hosts and broken connections become kNetBadNetPath, missing
// names kNetBadNetName.
TEST(SmbAnswers, EachErrnoMeansWhatItsStepMakesOfIt) {
    struct Case {
        int error;
        std::uint32_t session, share;
    } cases[] = {
        {EACCES, kNetInvalidPassword, kNetAccessDenied}, {EPERM, kNetInvalidPassword, kNetAccessDenied},
        {ENOENT, kNetBadNetName, kNetBadNetName},        {ENODEV, kNetBadNetName, kNetBadNetName},
        {ENOTDIR, kNetBadNetName, kNetBadNetName},       {ECONNREFUSED, kNetBadNetPath, kNetBadNetPath},
        {EHOSTUNREACH, kNetBadNetPath, kNetBadNetPath},  {ENETUNREACH, kNetBadNetPath, kNetBadNetPath},
        {EHOSTDOWN, kNetBadNetPath, kNetBadNetPath},     {EADDRNOTAVAIL, kNetBadNetPath, kNetBadNetPath},
        {ETIMEDOUT, kNetBadNetPath, kNetBadNetPath},     {ECONNRESET, kNetBadNetPath, kNetBadNetPath},
        {ECONNABORTED, kNetBadNetPath, kNetBadNetPath},  {EPIPE, kNetBadNetPath, kNetBadNetPath},
        {ENOTCONN, kNetBadNetPath, kNetBadNetPath},      {EINVAL, kNetBadRequest, kNetBadRequest},
        {EBUSY, kNetTooManySessions, kNetTooManySessions},
        {ENOMEM, kNetExtendedError, kNetExtendedError},  {EIO, kNetExtendedError, kNetExtendedError},
    };
    // Both steps are checked for each row, and the errno is printed so that a failing row can be
    // found.
    for (const auto& k : cases) {
        EXPECT_EQ(SmbAnswer(SmbStep::Session, k.error), k.session) << k.error;
        EXPECT_EQ(SmbAnswer(SmbStep::Share, k.error), k.share) << k.error;
    }
}

TEST(SmbAnswers, ATimeoutNamesTheServerAndTheBound) {
    // The timeout text is compared word for word, including the bound in milliseconds; for the
    // refused connection only the server's name is required.
    EXPECT_EQ(SmbErrorDescription("AURORA", ETIMEDOUT, 1500), "The server AURORA did not answer within 1500 ms.");
    EXPECT_NE(SmbErrorDescription("AURORA", ECONNREFUSED, 1500).find("AURORA"), std::string::npos);
}

// SCREENS.TXT read over smb is looked up in its content, as a settings file is.
TEST(SettingsContent, KeysAreFoundInTheirSectionAsInAFile) {
    // Line1 also stands in [Other], ahead of the wanted section, so a search that ignored sections
    // would return "not this".
    const std::string content = "; screens\r\n[Other]\r\nLine1=not this\r\n[screens]\r\n line1 = Insert disc %u\r\n"
                                "Line2=\"quoted\"\r\nLine3=\r\n";
    // Line3 and Line4 mark the difference between a key with an empty value, which gives "", and a
    // missing key, which gives the default. A missing section gives the default too.
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Screens", "Line1", "Insert disc %u"},  // any case, blanks trimmed, CR LF lines
        {"Screens", "Line2", "quoted"},
        {"Screens", "Line3", ""},
        {"Screens", "Line4", "default"},
        {"Other", "Line1", "not this"},
        {"Missing", "Line1", "default"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadSettingTextIn(content, c.section, c.key, "default"), c.expected) << c.section << "/" << c.key;
        // The same answers as the file reader gives for the same text.
        TempDir dir;
        // A fresh folder for each case, so the file reader sees exactly the bytes that the content
        // reader was given.
        dir.Write("screens.txt", content);
        EXPECT_EQ(ReadSettingText(c.section, c.key, "default", dir.File("screens.txt")), c.expected);
    }
}

}  // namespace
}  // namespace nimbrel::platform
