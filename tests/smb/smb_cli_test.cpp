// The nimbrel command over the smb network client against real smbd
// processes: the main verbs, the rights of the user each SMB session
// belongs to, the password kept out of output and log, and a server whose
// smbd dies.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/smb/smb_server.h"

namespace nimbrel::testing {
namespace {

// Generous: the first session of a freshly started smbd on a loaded machine is slow.
constexpr int kTimeoutMs = 5000;

// Each command runs through RunCli with an environment built here, so the settings that pick the
// smb client and its servers reach it without touching this process's own environment.
class SmbCliTest : public SmbServerTest {
protected:
    void SetUp() override {
        SmbServerTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so this one
        // has to stop by itself before it uses the server.
        if (IsSkipped() || HasFatalFailure()) return;
        std::filesystem::create_directories(dir.File("config"));
        env = {{"NIMBREL_CONFIG_DIR", dir.File("config")},
               {"NIMBREL_NETWORK_CLIENT", "smb"},
               {"NIMBREL_SMB_SERVERS", server->ServersSetting()},
               {"NIMBREL_SMB_TIMEOUT_MS", std::to_string(kTimeoutMs)},
               {"LANG", "C"}};
    }
    // The protocol and user go after the verb's own arguments. The password travels in the
    // environment, put into a copy, so env never holds one and the next call can run as another
    // user.
    CliResult Run(std::vector<std::string> args, const std::string& user, const std::string& password) {
        args.insert(args.end(), {"--protocol", "smb", "--user", user});
        auto e = env;
        e["NIMBREL_PASSWORD"] = password;
        return RunCli(args, e);
    }
    CliResult Supervisor(const std::vector<std::string>& args) { return Run(args, "supervisor", kSupervisorPassword); }

    TempDir dir;
    std::map<std::string, std::string> env;
};

TEST_F(SmbCliTest, TheMainVerbsWorkOverSmb) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> shown;
    } cases[] = {
        {{"info", "AURORA"}, {"Server:          AURORA", "Logged in as:    SUPERVISOR over smb", "Version:         4.10"}},
        {{"users", "AURORA"}, {"MARY        SYS:HOME\\MARY", "JOHN        SYS:HOME\\JOHN"}},
        {{"volumes", "AURORA"}, {"SYS", "DATA", "ALLDISCS"}},
        {{"connections", "AURORA"}, {"SUPERVISOR", "JOHN"}},
    };
    // The login name is given as "supervisor", yet info has to show "SUPERVISOR". A failed exit
    // code ends the test at once, while a missing text lets the remaining ones still be checked.
    for (const auto& c : cases) {
        CliResult r = Supervisor(c.args);
        ASSERT_EQ(r.exitCode, 0) << c.args[0] << ": " << r.err;
        for (const auto& text : c.shown) EXPECT_NE(r.out.find(text), std::string::npos) << c.args[0] << ": " << r.out;
    }
}

TEST_F(SmbCliTest, RightsAreThoseOfTheSessionsUser) {
    CliResult refused = Run({"user", "AURORA", "SMBMARY", "add"}, "mary", kMaryPassword);
    EXPECT_EQ(refused.exitCode, 6) << refused.err;  // forbidden
    // Exit code 5 from the supervisor's lookup shows that the refused add left no user behind; the
    // exit code 6 alone would not prove that.
    EXPECT_EQ(Supervisor({"user", "AURORA", "SMBMARY"}).exitCode, 5) << "MARY's attempt created the user";

    CliResult added = Supervisor({"user", "AURORA", "SMBSUP", "add", "--home", "SYS:\\SMBHOMES\\SMBSUP"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    CliResult shown = Supervisor({"user", "AURORA", "SMBSUP"});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find("User:                   SMBSUP"), std::string::npos) << shown.out;
    // The missing folder above its home was made on the share, over smb.
    EXPECT_TRUE(std::filesystem::is_directory(server->Simulator().SharesRoot() + "/AURORA/SYS/SMBHOMES"));
}

TEST_F(SmbCliTest, LoginFailuresAreTheirOwnAndThePasswordStaysOut) {
    // An unusual string, so that finding it anywhere can only mean the password leaked.
    const std::string secret = "WRONG-SECRET-42";
    auto e = env;
    e["NIMBREL_PASSWORD"] = secret;
    CliResult wrong = RunCli({"volumes", "AURORA", "--protocol", "smb", "--user", "supervisor", "--log"}, e);
    EXPECT_EQ(wrong.exitCode, 3);
    // A dead server also ends in exit code 3, so the message has to tell the two apart.
    EXPECT_NE(wrong.err.find("password"), std::string::npos) << wrong.err;
    std::string everything = wrong.out + wrong.err + server->Folder().Read("daemon.log");
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir.File("config")))
        if (f.is_regular_file()) everything += dir.Read("config/" + f.path().filename().string());
    EXPECT_EQ(everything.find(secret), std::string::npos);
    // Without a written trace the search for the secret would pass while proving nothing about the
    // log.
    EXPECT_NE(dir.Read("config/nimbrel.Log").find("wnConnectToServer"), std::string::npos) << "no trace was written";
}

TEST_F(SmbCliTest, AServerWhoseSmbdIsGoneAnswersWithinTheBound) {
    server->KillSmbd("AURORA");
    const auto start = std::chrono::steady_clock::now();
    CliResult r = Supervisor({"info", "AURORA"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("AURORA"), std::string::npos) << r.err;
    // With kTimeoutMs at 5000 the bound is 3 * 5000 + 3000 = 18000 ms for the whole command,
    // process start included.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3 * kTimeoutMs + 3000));
    ASSERT_TRUE(server->StartSmbd("AURORA"));
    // The same command succeeds once smbd is back, so the failure came from the killed smbd and
    // not from the arguments.
    EXPECT_EQ(Supervisor({"info", "AURORA"}).exitCode, 0);
}

}  // namespace
}  // namespace nimbrel::testing
