// The configuration file: what a good file gives, and a refusal naming the
// line for every malformed or unsafe one.
#include <gtest/gtest.h>

#include "common/error.h"
#include "exporter/config.h"
#include "netmgt/server_table.h"

namespace nimbrel::exporter {
namespace {

// Feeds configuration text to ParseConfig and checks the Config it returns or the RaisedError it
// throws. Good texts show how settings in [exporter] fill the gaps of the [server] sections and
// what applies when nothing is set; a table of bad texts checks the source name and part of the
// description. ResolvePasswordFiles is a separate step after parsing, so password paths stay as
// written until it runs.
TEST(ExporterConfig, ServersTakeTheDefaultsTheyLack) {
    Config c = ParseConfig(
        "# fleet\n"
        "[exporter]\n"
        "listen = 127.0.0.1:9500\n"
        "interval = 15\n"
        "user = monitor\n"
        "password-file = /etc/pw\n"
        "\n"
        "[server AURORA]\n"
        "protocol = smb\n"
        "[server BOREAS]\n"
        "user = supervisor ; not a comment here\n"
        "password-file = /etc/boreas.pw\n"
        "protocol = NCP\n",
        "f.conf");
    EXPECT_EQ(c.listen, "127.0.0.1:9500");
    EXPECT_EQ(c.intervalSeconds, 15);
    ASSERT_EQ(c.targets.size(), 2u);
    EXPECT_EQ(c.targets[0].name, "AURORA");
    // AURORA sets neither user nor password-file, so both come from [exporter]; BOREAS sets both,
    // and its own values win.
    EXPECT_EQ(c.targets[0].user, "monitor");
    EXPECT_EQ(c.targets[0].passwordFile, "/etc/pw");
    EXPECT_EQ(c.targets[0].protocol, kProtocolSmb);
    // A semicolon inside a value belongs to the value, unlike the # line at the top, which is
    // skipped.
    EXPECT_EQ(c.targets[1].user, "supervisor ; not a comment here");
    EXPECT_EQ(c.targets[1].passwordFile, "/etc/boreas.pw");
    // Written NCP in the text: capitals are accepted as well as small letters.
    EXPECT_EQ(c.targets[1].protocol, kProtocolNcp);
}

TEST(ExporterConfig, DefaultsListenOnLoopbackOnly) {
    Config c = ParseConfig("[server A]\nuser = u\npassword-file = p\n", "f");
    EXPECT_EQ(c.listen, "127.0.0.1:9417");
    EXPECT_EQ(c.intervalSeconds, 30);
    EXPECT_EQ(c.targets[0].protocol, 0);
    EXPECT_FALSE(c.search);
}

TEST(ExporterConfig, RelativePasswordFilesLieInTheFolderGiven) {
    struct Case {
        std::string file, base, expected;
    } cases[] = {
        {"/etc/pw", "/run/credentials/x", "/etc/pw"},
        {"sup.pw", "/run/credentials/x", "/run/credentials/x/sup.pw"},
        {"sub/sup.pw", "", "./sub/sup.pw"},
    };
    // An absolute path ignores the base; a relative one is joined to it, so sup.pw becomes
    // /run/credentials/x/sup.pw. An empty base gives a path that starts with ./ and so lies in the
    // working folder.
    for (const auto& c : cases) {
        Config config = ParseConfig("[exporter]\nuser = u\npassword-file = " + c.file + "\n[server A]\n", "f");
        ResolvePasswordFiles(config, c.base);
        EXPECT_EQ(config.targets[0].passwordFile, c.expected);
        // The default in [exporter] is resolved as well as the copy the server took from it.
        EXPECT_EQ(config.passwordFile, c.expected);
    }
}

TEST(ExporterConfig, RefusesWhatItCannotTakeNamingTheLine) {
    const std::string ok = "[server A]\nuser = u\npassword-file = p\n";
    struct Case {
        std::string text;
        std::string expected;  // part of the description
    } cases[] = {
        {"[exporter]\ninterval = 0\n" + ok, "line 2: interval must be a whole number from 1"},
        {"[exporter]\ninterval = 10s\n" + ok, "line 2: interval"},
        {"[exporter]\nlisten = 9417\n" + ok, "line 2: listen must be HOST:PORT"},
        {"[exporter]\nlisten = host:70000\n" + ok, "listen must be HOST:PORT"},
        {"[exporter]\nsearch = maybe\n" + ok, "search must be yes or no"},
        {"[exporter]\ncolour = red\n" + ok, "line 2: unknown setting 'colour'"},
        {ok + "password = secret\n", "line 4: passwords are not written here"},
        {ok + "protocol = ipx\n", "line 4: protocol must be ncp or smb"},
        {"user = u\n" + ok, "line 1: setting 'user' before any section"},
        {ok + "[server a]\n", "line 4: server a is listed twice"},
        {ok + "[server ../x]\n", "no blanks or slashes"},
        {ok + "[servers]\n", "unknown section [servers]"},
        {ok + "[exporter\n", "ends with ']'"},
        {ok + "just words\n", "line 4: expected KEY = VALUE"},
        {"[server A]\nuser = u\n", "server A has no user or no password-file"},
        {"[exporter]\nsearch = yes\n", "search = yes needs user and password-file"},
        {"[exporter]\ninterval = 5\n", "nothing to watch"},
    };
    for (const auto& c : cases) {
        try {
            ParseConfig(c.text, "f.conf");
            // Reached only when ParseConfig throws nothing. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted:\n" << c.text;
        } catch (const RaisedError& e) {
            EXPECT_EQ(e.Source(), "f.conf");
            EXPECT_NE(e.Description().find(c.expected), std::string::npos)
                << e.Description() << "\nexpected: " << c.expected;
        }
    }
}

}  // namespace
}  // namespace nimbrel::exporter
