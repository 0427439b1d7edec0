// Object names typed to nimbrel take the code page's upper case, as the
// administrator's windows and login dialog do: a user added as "josé" is
// JOSÉ with home SYS:\JOSÉ, and logs in typed either way.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <memory>

#include "tests/cli/cli_runner.h"
#include "tests/common/temp_dir.h"
#include "tests/network/system_daemon.h"

namespace nimbrel::testing {
namespace {

using nlohmann::json;

class CliNames : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "FUSE is not available here";
        daemon = std::make_unique<Daemon>(dir.Path());
        ASSERT_TRUE(daemon->Running()) << dir.Read("daemon.log");
        env = daemon->ClientEnvironment(dir.Path());
        env.insert({"LANG", "C.UTF-8"});
    }
    // nimbrel on AURORA over Microsoft networking as user with password.
    CliResult Run(std::vector<std::string> args, const std::string& user, const std::string& password,
                  const std::string& newPassword = "") {
        for (const char* a : {"--protocol", "smb", "--json", "--user"}) args.push_back(a);
        args.push_back(user);
        auto e = env;
        e["NIMBREL_PASSWORD"] = password;
        if (!newPassword.empty()) e["NIMBREL_NEW_PASSWORD"] = newPassword;
        return RunCli(args, e);
    }

    TempDir dir;
    std::unique_ptr<Daemon> daemon;
    std::map<std::string, std::string> env;
};

TEST_F(CliNames, NamesTakeTheCodePagesUpperCase) {
    struct Case {
        const char* typed;
        const char* name;
        const char* home;  // the first eight characters of the name
    };
    const Case cases[] = {
        {"jos\u00e9", "JOS\u00c9", "SYS:\\JOS\u00c9"},
        {"\u00e9l\u00e9onore-martin", "\u00c9L\u00c9ONORE-MARTIN", "SYS:\\\u00c9L\u00c9ONORE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CliResult added = Run({"user", "AURORA", c.typed, "add"}, "supervisor", "NIMBREL");
        ASSERT_EQ(added.exitCode, 0) << added.err;
        EXPECT_EQ(json::parse(added.out, nullptr, false)["homeDirectory"], c.home);

        CliResult users = Run({"users", "AURORA"}, "supervisor", "NIMBREL");
        ASSERT_EQ(users.exitCode, 0) << users.err;
        json listed = json::parse(users.out, nullptr, false);
        json entry;
        for (const auto& u : listed["users"])
            if (u["name"] == c.name) entry = u;
        EXPECT_EQ(entry["homeDirectory"], c.home) << users.out;

        CliResult set = Run({"user", "AURORA", c.typed, "passwd"}, "supervisor", "NIMBREL", "secret");
        ASSERT_EQ(set.exitCode, 0) << set.err;
        // Typed as created and as the administrator's login dialog sends it.
        for (const char* login : {c.typed, c.name}) {
            CliResult info = Run({"info", "AURORA"}, login, "secret");
            EXPECT_EQ(info.exitCode, 0) << login << ": " << info.err;
        }
    }
}

}  // namespace
}  // namespace nimbrel::testing
