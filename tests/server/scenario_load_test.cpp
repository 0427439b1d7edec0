// Scenario files: the default, the example, and files that must be refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <algorithm>
#include <set>

#include "common/error.h"
#include "server/engine/engine.h"
#include "server/scenario/scenario.h"

namespace nimbrel::sim::test {
namespace {

TEST(DefaultScenario, ShowsOffEveryFeature) {
    ManualClock clock;
    Simulator sim(clock);
    sim.LoadDefaultScenario();
    ServerEngine* main = sim.Find("AURORA");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->Version(), 4103);
    EXPECT_EQ(main->NetWareName(), "AURORA_NW");
    EXPECT_TRUE(main->ServesNetWare() && main->ServesMicrosoft());
    const auto jukeboxes = main->Jukeboxes();
    ASSERT_EQ(jukeboxes.size(), 2u);
    EXPECT_GT(jukeboxes[1].drives.size(), 4u);
    std::size_t mounted = 0;
    // The set keeps distinct device types, so the loop below asks only that 1, 2 and 4 each occur
    // somewhere among the volumes, in whatever order they come.
    std::set<std::uint16_t> types;
    for (const auto& v : main->Volumes()) {
        mounted += v.mounted;
        types.insert(v.deviceType);
    }
    EXPECT_GT(mounted, 8u);
    for (std::uint16_t t : {1, 2, 4}) EXPECT_TRUE(types.count(t)) << t;
    EXPECT_FALSE(main->Sessions().empty());
    const auto folders = main->SysDirectories();
    for (const char* f : {"PUBLIC", "HOME/ADMIN", "HOME/MARY"})
        EXPECT_NE(std::find(folders.begin(), folders.end(), f), folders.end()) << f;
    const std::string screens = main->ScreensText();
    // The marks are looked for as written: "\\n" is a backslash followed by the letter n, not a
    // line break, so ScreensText must still hold its escapes and % codes unexpanded.
    for (const char* mark : {"%u", "\\n", "%a", "%c", "%r", "[Screens]"}) EXPECT_NE(screens.find(mark), std::string::npos) << mark;

    ServerEngine* ms = sim.Find("BOREAS");
    ASSERT_NE(ms, nullptr);
    EXPECT_EQ(ms->Version(), 4000);
    EXPECT_FALSE(ms->ServesNetWare());
    EXPECT_TRUE(ms->Jukeboxes().empty());
    ServerEngine* nw = sim.Find("CALYX");
    ASSERT_NE(nw, nullptr);
    EXPECT_FALSE(nw->ServesMicrosoft());
    // AURORA is 4103, BOREAS exactly 4000 and this one lower, so the default scenario has servers
    // on both sides of version 4000.
    EXPECT_LT(sim.Find("DORADO")->Version(), 4000);
    std::set<int> fresh;
    for (ServerEngine* s : sim.Servers())
        if (s->Ip().address == std::array<std::uint8_t, 4>{1, 1, 1, 1}) fresh.insert(s->DatagramVersion());
    // Comparing whole sets demands at least one unconfigured server of either datagram version and
    // no third version; several servers of the same version count once.
    EXPECT_EQ(fresh, (std::set<int>{1, 2}));
    // Every address a server carries stays on loopback (or is the unconfigured 1.1.1.1).
    for (ServerEngine* s : sim.Servers()) {
        const auto a = s->Ip().address;
        EXPECT_TRUE(a[0] == 127 || a == (std::array<std::uint8_t, 4>{1, 1, 1, 1})) << s->Name();
    }
}

TEST(ScenarioFiles, TheExampleLoads) {
    ManualClock clock;
    Simulator sim(clock);
    sim.LoadScenarioFile(std::string(NIMBREL_SOURCE_DIR) + "/server/scenario/example.json");
    // An empty list must end the test here, because calling front() on an empty container is
    // undefined.
    ASSERT_GE(sim.Count(), 1u);
    EXPECT_NE(sim.Servers().front()->Name(), "");
}

// Wraps extra into a scenario with one valid server, S1. The text lands inside the server object
// after its volumes array, so a non-empty extra must start with a comma, while an empty one gives
// a scenario that loads. An extra with its own "volumes" repeats that key; the missing jukebox
// case expects its error at volumes[0] of the later list, as the built-in SYS volume names no
// jukebox.
std::string ServerWith(const std::string& extra) {
    return R"({"servers": [{"name": "S1", "ethernet": "00A0C9000001", "volumes": [{"number": 1, "name": "SYS", "type": "DOS"}])" +
           extra + "}]}";
}

// A case pairs a faulty scenario with text that must appear in the error: usually a path with
// zero-based indexes, such as servers[0].volumes[1].number, or a line and column when the JSON
// text itself cannot be read. The expected text may stop before the message does, which leaves the
// rest of the wording free.
TEST(ScenarioFiles, BadScenariosAreRefusedWithPlaceAndProblem) {
    struct Case { const char* what; std::string json; const char* expected; } cases[] = {
        {"syntax", "{\n  \"servers\": [\n    {\"name\": }\n]}", "t.json: line 3, column"},
        {"no servers", "{}", "t.json: missing \"servers\""},
        {"empty list", R"({"servers": []})", "t.json: servers: a scenario needs at least one server"},
        {"misspelt key", ServerWith(R"(, "volumse": [])"), "servers[0].volumse: unknown key"},
        {"bad version", ServerWith(R"(, "version": "four")"), "servers[0].version: expected a version"},
        {"bad ethernet", R"({"servers": [{"name": "S1", "ethernet": "00A0C9"}]})", "servers[0].ethernet: expected 12 hexadecimal digits"},
        {"volume number twice",
         R"({"servers": [{"name": "S1", "ethernet": "00A0C9000001", "volumes": [{"number": 1, "name": "A"}, {"number": 1, "name": "B"}]}]})",
         "servers[0].volumes[1].number: volume number used twice"},
        {"volume on a missing jukebox", ServerWith(R"(, "volumes": [{"number": 2, "name": "D", "jukebox": 1, "shelf": 1}])"),
         "servers[0].volumes[0].jukebox: no such jukebox"},
        {"unknown group", ServerWith(R"(, "users": [{"name": "U", "groups": ["NOPE"]}])"),
         "servers[0].users[0].groups[0]: no group \"NOPE\""},
        {"trustee on no volume", ServerWith(R"(, "users": [{"name": "U"}], "trustees": [{"user": "U", "path": "CD9:", "rights": 1}])"),
         "servers[0].trustees[0].path: not a path on a volume of this server"},
        {"connection of no user", ServerWith(R"(, "connections": [{"number": 2, "user": "GHOST"}])"),
         "servers[0].connections[0].user: no such user"},
        {"datagram version 3", ServerWith(R"(, "datagramVersion": 3)"), "servers[0].datagramVersion: must be between 1 and 2"},
        {"bad address", ServerWith(R"(, "ip": {"address": "10.1.2"})"), "servers[0].ip.address: expected an address"},
        {"screens without the dialogs",
         ServerWith(R"(, "jukeboxes": [{"shelves": 2, "drives": [{}]}], "screens": "[Screens]\r\nLine1=x%c\r\n")"),
         "servers[0].screens: the jukebox dialogs need a \"Line2\" entry"},
        {"mirror letter not a drive", ServerWith(R"(, "mirrorplex": {"letter": "Q", "drives": [{"letter": "E"}]})"),
         "servers[0].mirrorplex.letter: not one of the Mirrorplex drives"},
        {"both password forms", ServerWith(R"(, "users": [{"name": "U", "password": "A", "passwordHash": "00"}])"),
         "servers[0].users[0]: give \"password\" or"},
        {"folder escaping SYS", ServerWith(R"(, "directories": ["../etc"])"), "servers[0].directories: a folder is a relative path"},
        {"number beyond every type", ServerWith(R"(,
  "maxUsers": 1e400)"), "t.json: line 2, column 15: number out of range"},
        {"number beyond 64 bits (not -1)", ServerWith(R"(, "jukeboxes": [{"serial": 18446744073709551615, "shelves": 2, "drives": [{}]}])"),
         "servers[0].jukeboxes[0].serial: must be between"},
        {"64-bit scan error", ServerWith(R"(, "jukeboxes": [{"shelves": 2, "drives": [{}], "scanErrors": {"1": 4294967297}}])"),
         "servers[0].jukeboxes[0].scanErrors.1: an error code is 1 to 254"},
        {"server name climbing up", R"({"servers": [{"name": "../EVIL", "ethernet": "00A0C9000001"}]})",
         "servers[0].name: a server name is letters, digits"},
        {"server name with a slash", R"({"servers": [{"name": "S1", "netWareName": "A/B", "ethernet": "00A0C9000001"}]})",
         "servers[0].netWareName: a server name"},
        {"server name with a zero", R"({"servers": [{"name": "A\u0000B", "ethernet": "00A0C9000001"}]})",
         "servers[0].name: a server name"},
        {"server name with a blank", R"({"servers": [{"name": "S1", "microsoftName": "A B", "ethernet": "00A0C9000001"}]})",
         "servers[0].microsoftName: a server name"},
        {"home directory climbing up", ServerWith(R"(, "users": [{"name": "U", "homeDirectory": "SYS:HOME\\..\\..\\ETC"}])"),
         "servers[0].users[0].homeDirectory: a home directory has no \"..\" parts"},
        {"home directory climbing up with slashes", ServerWith(R"(, "users": [{"name": "U", "homeDirectory": "SYS:../X"}])"),
         "servers[0].users[0].homeDirectory: a home directory"},
        {"same name twice",
         R"({"servers": [{"name": "S1", "ethernet": "00A0C9000001"}, {"name": "S2", "netWareName": "s1", "ethernet": "00A0C9000002"}]})",
         "servers[1]: server name \"S1\" used twice"},
    };
    for (const auto& c : cases) {
        try {
            // Returning without an exception is the failure here; ADD_FAILURE records it and lets
            // the remaining cases run. Only RaisedError is caught, so an exception of another kind
            // ends the loop and the test.
            ParseScenario(c.json, "t.json");
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const RaisedError& e) {
            EXPECT_NE(e.Description().find(c.expected), std::string::npos) << c.what << ": " << e.Description();
            // rfind with start position 0 can match only at the very beginning, so this checks
            // that the source name given to ParseScenario leads the message.
            EXPECT_EQ(e.Description().rfind("t.json: ", 0), 0u) << c.what;
        }
    }
}

TEST(ScenarioFiles, AFailedLoadKeepsTheServersThatWereThere) {
    ManualClock clock;
    Simulator sim(clock);
    sim.LoadScenarioText(ServerWith(""), "first.json");
    // The lone brace fails as JSON text, and the missing path further down fails before there is
    // any text to parse. S1 must survive both, so a load may replace the servers only once it has
    // succeeded.
    EXPECT_THROW(sim.LoadScenarioText("{", "second.json"), RaisedError);
    EXPECT_NE(sim.Find("S1"), nullptr);
    EXPECT_THROW(sim.LoadScenarioFile("/nonexistent/scenario.json"), RaisedError);
    EXPECT_NE(sim.Find("S1"), nullptr);
}

TEST(ScenarioFiles, PasswordsGivenInClearAreHashedAtLoad) {
    ManualClock clock;
    Simulator sim(clock);
    sim.LoadScenarioText(ServerWith(R"(, "users": [{"name": "U", "password": "OPEN"}])"), "t.json");
    ServerEngine* s = sim.Find("S1");
    EXPECT_TRUE(s->CheckPassword("U", "OPEN"));
    // The same letters in lower case must fail, so case counts in passwords even though the
    // duplicate check above ignores it in server names.
    EXPECT_FALSE(s->CheckPassword("U", "open"));
}

}  // namespace
}  // namespace nimbrel::sim::test
