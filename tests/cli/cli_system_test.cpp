// The nimbrel command against nimbrel-server and its default scenario: each
// verb's document and table checked field by field, changes seen by a second
// call and by the simulator, the exit status of every failure class, the
// jukebox dialogs, Ctrl-C, and the password kept out of arguments, log and output.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>

#include "tests/cli/cli_runner.h"
#include "tests/common/temp_dir.h"
#include "tests/network/system_daemon.h"
#include "tests/support/free_port.h"

namespace nimbrel::testing {
namespace {

using nlohmann::json;

constexpr const char* kSupervisorPassword = "NIMBREL";

// Gives each test its own simulator, folder and port, so that changes made by one test are not met
// by another. Every command runs as a process of its own and keeps nothing in memory between
// calls: what a second call sees comes from the server or from files.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "FUSE is not available here";
        // The same port goes to the daemon's arguments and to the command's environment below; if
        // they differed, the ip verbs would look for servers where this simulator does not listen.
        port = FreeUdpPort();
        ASSERT_NE(port, 0);
        daemon = std::make_unique<Daemon>(dir.Path(), std::vector<std::string>{"--udp-port", std::to_string(port)});
        ASSERT_TRUE(daemon->Running()) << dir.Read("daemon.log");
        std::filesystem::create_directories(dir.File("config"));
        env = daemon->ClientEnvironment(dir.File("config"));
        // insert leaves a key alone that ClientEnvironment has already set; only new keys are
        // added here.
        env.insert({{"NIMBREL_DATAGRAM_PORT", std::to_string(port)},
                    {"NIMBREL_BROADCAST_ADDRESS", "127.255.255.255"},
                    {"NIMBREL_PASSWORD", kSupervisorPassword},
                    {"LANG", "C"}});
    }

    // A call as SUPERVISOR (the environment's password); ip and servers log in nowhere.
    CliResult Run(std::vector<std::string> args, const std::map<std::string, std::string>& extra = {}) {
        if (args.empty() || (args[0] != "ip" && args[0] != "servers")) {
            args.push_back("--user");
            args.push_back("supervisor");
        }
        auto e = env;
        // Assignment, unlike insert, lets a test replace a value of the fixture for one call.
        for (const auto& [k, v] : extra) e[k] = v;
        return RunCli(args, e);
    }
    // Runs the call with --json and returns its document. It serves failing calls too, since those
    // print a document with an "error" member: pass the expected exit status then. A wrong status
    // is recorded but does not stop the caller.
    json Json(std::vector<std::string> args, int expectedExit = 0) {
        args.push_back("--json");
        CliResult r = Run(args);
        EXPECT_EQ(r.exitCode, expectedExit) << r.err;
        // Without exceptions, output that is not JSON becomes a discarded value, so the failure is
        // reported with the raw text instead of ending the test in a parse error.
        json doc = json::parse(r.out, nullptr, false);
        EXPECT_FALSE(doc.is_discarded()) << r.out;
        if (!doc.is_discarded()) {
            EXPECT_EQ(doc["version"], 1);
        }
        return doc;
    }
    // The number of the simulator's connections on a server.
    int Sessions(const std::string& server) {
        // Asked over the daemon's control channel and not with the command, so that counting adds
        // no login of its own. An answer of another form gives -1.
        std::smatch m;
        std::string answer = daemon->Control("sessions " + server);
        if (!std::regex_search(answer, m, std::regex("OK (\\d+) connections"))) return -1;
        return std::stoi(m[1]);
    }

    // Declared before daemon and therefore destroyed after it, so the folder the daemon was
    // started with outlives the daemon object.
    TempDir dir;
    std::unique_ptr<Daemon> daemon;
    std::uint16_t port = 0;
    std::map<std::string, std::string> env;
};

// The cells of the table row whose first cell is key (cells are two or more blanks apart).
std::vector<std::string> Row(const std::string& table, const std::string& key) {
    // Single blanks stay inside a cell: "5  CD-ROM  REFLIB2  5: as Slave To 4:" gives four cells.
    // An empty cell in the middle melts into the gap, and the cells after it move one place to the
    // left. A continuation line starts with blanks, so its first cell is empty and matches no real
    // key.
    std::istringstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::regex gap(" {2,}");
        for (std::sregex_token_iterator it(line.begin(), line.end(), gap, -1), end; it != end; ++it)
            cells.push_back(*it);
        while (!cells.empty() && cells.back().empty()) cells.pop_back();
        if (!cells.empty() && cells[0] == key) return cells;
    }
    // An empty row makes a caller's .at() throw, which gtest reports as a failure of that test.
    return {};
}

// The value of a "Key:  value" line.
std::string Pair(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0) {
            std::string v = line.substr(key.size() + 1);
            // A value of nothing but blanks, or none at all, comes out as the empty string and not
            // as an out of range error.
            return v.substr(v.find_first_not_of(' ') == std::string::npos ? v.size() : v.find_first_not_of(' '));
        }
    // The text names the missing key, so a failed comparison shows that the line was absent rather
    // than empty.
    return "<missing " + key + ">";
}

// Returns a pointer into list, or null when no item matches, so list must outlive its use. Calling
// it on the temporary document of Json() is valid only within that same full expression; where the
// result is kept, the document is stored first.
const json* Named(const json& list, const std::string& key, const std::string& value) {
    for (const auto& item : list)
        if (item.contains(key) && item[key] == value) return &item;
    return nullptr;
}

// ---------------------------------------------------------------- reading verbs

struct ReadCase {
    // Becomes the suffix of the test's name, where gtest takes only letters, digits and
    // underscores, and each name once per suite.
    const char* name;
    std::vector<std::string> args;
    // Gets the document of the --json call; checkText gets the printed output of a second call
    // with the same arguments.
    std::function<void(const json&)> checkJson;
    std::function<void(const std::string&)> checkText;
};

// CliTest already derives from ::testing::Test, so only the parameter interface is added:
// TestWithParam would bring in a second Test base.
class ReadVerbs : public CliTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadVerbs, JsonAndTableAgreeWithTheScenario) {
    const ReadCase& c = GetParam();
    json doc = Json(c.args);
    ASSERT_FALSE(doc.is_discarded());
    // An ASSERT in a checker leaves just the checker, so the text call below is made even after a
    // failed document check.
    c.checkJson(doc);
    CliResult text = Run(c.args);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    c.checkText(text.out);
}

const ReadCase kReadCases[] = {
    {"info",
     {"info", "AURORA"},
     [](const json& d) {
         const json& s = d["server"];
         EXPECT_EQ(s["name"], "AURORA");
         EXPECT_EQ(s["version"], "4.10");
         EXPECT_EQ(s["netWareName"], "AURORA_NW");
         EXPECT_EQ(s["ipAddress"], "127.0.10.20");
         EXPECT_EQ(s["router"], "127.0.10.1");
         EXPECT_EQ(s["jukeboxSupport"], true);
         // The same 13 volumes that the "volumes" case counts; a change to the scenario has to be
         // followed in both, and in the "13 of 64" of the text.
         EXPECT_EQ(s["mountedVolumes"], 13);
         EXPECT_EQ(s["maxUsers"], 50);
         EXPECT_EQ(s["cacheHits"], 151007);
         EXPECT_EQ(s["protocols"], json::array({"NetWare", "Microsoft", "Web"}));
     },
     [](const std::string& t) {
         EXPECT_EQ(Pair(t, "IP address"), "127.0.10.20");
         EXPECT_EQ(Pair(t, "Volumes"), "13 of 64");
         EXPECT_EQ(Pair(t, "Logged in as"), "SUPERVISOR over smb");
     }},
    {"volumes",
     {"volumes", "AURORA"},
     [](const json& d) {
         ASSERT_EQ(d["volumes"].size(), 13u);
         const json* sys = Named(d["volumes"], "name", "SYS");
         ASSERT_TRUE(sys);
         EXPECT_EQ((*sys)["type"], "DOS");
         EXPECT_EQ((*sys)["path"], "C:\\NIMBREL\\SYS");
         const json* slave = Named(d["volumes"], "name", "REFLIB2");
         ASSERT_TRUE(slave);
         EXPECT_EQ((*slave)["description"], "5: as Slave To 4:");
         EXPECT_EQ((*slave)["master"], false);
         const json* atlas = Named(d["volumes"], "name", "ATLAS");
         ASSERT_TRUE(atlas);
         EXPECT_EQ((*atlas)["mirrorplex"], "held");
         const json* archive = Named(d["volumes"], "name", "ARCHIVE1");
         ASSERT_TRUE(archive);
         EXPECT_EQ((*archive)["jukebox"], 1);
         EXPECT_EQ((*archive)["shelf"], 1);
         EXPECT_EQ((*archive)["type"], "WORM");
         const json* manuals = Named(d["volumes"], "name", "MANUALS");
         ASSERT_TRUE(manuals);
         EXPECT_EQ((*manuals)["description"], "6: as Master (P)");
     },
     [](const std::string& t) {
         // The last cell keeps its single blanks, since cells part only at two or more.
         EXPECT_EQ(Row(t, "5"), (std::vector<std::string>{"5", "CD-ROM", "REFLIB2", "5: as Slave To 4:"}));
         EXPECT_EQ(Row(t, "3"), (std::vector<std::string>{"3", "Virtual", "ALLDISCS", "Virtual Volume"}));
     }},
    {"connections",
     {"connections", "AURORA"},
     [](const json& d) {
         // MARY and JOHN belong to the scenario. The third connection is the login of this very
         // call, which gets number 1 and is the one marked as own.
         ASSERT_EQ(d["connections"].size(), 3u);
         EXPECT_EQ(d["ownConnection"], 1);
         const json* mary = Named(d["connections"], "user", "MARY");
         ASSERT_TRUE(mary);
         EXPECT_EQ((*mary)["type"], "NW");
         EXPECT_EQ((*mary)["status"], "User");
         EXPECT_EQ((*mary)["own"], false);
         EXPECT_EQ((*mary)["loginTime"], "2026-01-05 08:12:40");
         const json* me = Named(d["connections"], "user", "SUPERVISOR");
         ASSERT_TRUE(me);
         EXPECT_EQ((*me)["own"], true);
         EXPECT_EQ((*me)["status"], "Super");
     },
     [](const std::string& t) {
         // The star of the own connection stands one blank after the number, so both make up the
         // first cell.
         auto own = Row(t, "1 *");
         ASSERT_GE(own.size(), 3u);
         EXPECT_EQ(own[1], "SUPERVISOR");
         EXPECT_EQ(Row(t, "3").at(1), "JOHN");
     }},
    {"jukeboxes",
     {"jukeboxes", "AURORA"},
     [](const json& d) {
         ASSERT_EQ(d["jukeboxes"].size(), 2u);
         EXPECT_EQ(d["jukeboxes"][0]["model"], "KESTREL-DC-600");
         EXPECT_EQ(d["jukeboxes"][0]["configuration"],
                   "100 Shelves, 2 Drives=060 070, Changer on SCSI board 0, ID 6");
         EXPECT_EQ(d["jukeboxes"][1]["shelves"], 400);
         EXPECT_EQ(d["jukeboxes"][1]["driveTable"].size(), 6u);
         EXPECT_EQ(d["jukeboxes"][1]["driveTable"][5]["lun"], 1);
     },
     [](const std::string& t) { EXPECT_EQ(Row(t, "2").at(1), "ORIOLE-OPTI-4000"); }},
    {"users",
     {"users", "AURORA"},
     [](const json& d) {
         std::vector<std::string> names;
         for (const auto& u : d["users"]) names.push_back(u["name"]);
         EXPECT_EQ(names, (std::vector<std::string>{"ADMIN", "GUEST", "JOHN", "MARY", "SUPERVISOR"}));
         EXPECT_EQ((*Named(d["users"], "name", "MARY"))["homeDirectory"], "SYS:HOME\\MARY");
     },
     [](const std::string& t) { EXPECT_EQ(Row(t, "JOHN"), (std::vector<std::string>{"JOHN", "SYS:HOME\\JOHN"})); }},
    {"user",
     {"user", "AURORA", "mary"},
     [](const json& d) {
         EXPECT_EQ(d["user"]["fullName"], "Mary Reader");
         EXPECT_EQ(d["user"]["supervisorEquivalent"], false);
         EXPECT_EQ(d["user"]["groups"], json::array({"EVERYONE", "READERS", "STAFF"}));
     },
     [](const std::string& t) { EXPECT_EQ(Pair(t, "Groups"), "EVERYONE READERS STAFF"); }},
    {"group",
     {"group", "AURORA", "staff"},
     [](const json& d) {
         EXPECT_EQ(d["group"]["fullName"], "Library staff");
         EXPECT_EQ(d["group"]["members"], json::array({"ADMIN", "MARY"}));
     },
     [](const std::string& t) { EXPECT_EQ(Pair(t, "Members"), "ADMIN MARY"); }},
    {"user_trustees",
     {"user", "AURORA", "MARY", "trustees"},
     [](const json& d) {
         const json* reflib = Named(d["trustees"], "volume", "REFLIB");
         ASSERT_TRUE(reflib);
         EXPECT_EQ((*reflib)["access"], "read");
         EXPECT_EQ((*reflib)["offered"], json::array({"none", "read"}));
         EXPECT_EQ((*Named(d["trustees"], "volume", "DATA"))["access"], "none");
     },
     [](const std::string& t) { EXPECT_EQ(Row(t, "REFLIB").at(2), "read"); }},
    {"volume_trustees",
     {"volume", "AURORA", "sys", "trustees", "HOME\\MARY"},
     [](const json& d) {
         ASSERT_EQ(d["trustees"].size(), 1u);
         EXPECT_EQ(d["trustees"][0]["name"], "MARY");
         // The document gives the rights as a plain number, the table in hexadecimal: 251 is 0xFB.
         EXPECT_EQ(d["trustees"][0]["rights"], 251);
     },
     [](const std::string& t) { EXPECT_EQ(Row(t, "MARY").at(1), "0xFB"); }},
    {"mirror_status",
     {"mirror", "AURORA", "status"},
     [](const json& d) {
         EXPECT_EQ(d["drives"], json::array({"E", "F"}));
         EXPECT_EQ(d["drive"], "E");
         EXPECT_EQ(d["held"], json::array({"ATLAS"}));
         // Null as long as no copy runs; the Ctrl-C test below finds the volume here while one
         // does.
         EXPECT_TRUE(d["copying"].is_null());
     },
     [](const std::string& t) { EXPECT_EQ(Pair(t, "Mirrorplex drives"), "E: F:"); }},
    {"ip_find",
     {"ip", "find"},
     [](const json& d) {
         ASSERT_EQ(d["servers"].size(), 6u);
         const json* old = Named(d["servers"], "name", "NEWBOX1");
         ASSERT_TRUE(old);
         // A version 1 server has no router in its answer, hence the null below. Setting one is a
         // usage error, as "no_router_on_version_1" among the failure cases checks.
         EXPECT_EQ((*old)["datagramVersion"], 1);
         EXPECT_EQ((*old)["ipAddress"], "1.1.1.1");
         EXPECT_TRUE((*old)["router"].is_null());
         // Each server carries its Ethernet address in both forms, the bare digits as the key and
         // the colon form for display.
         EXPECT_EQ((*Named(d["servers"], "ethernet", "00A0C9100001"))["ethernetColons"], "00:A0:C9:10:00:01");
     },
     [](const std::string& t) {
         // Tables show the colon form.
         EXPECT_EQ(Row(t, "00:A0:C9:10:00:01"), (std::vector<std::string>{"00:A0:C9:10:00:01", "2", "127.0.10.20", "255.255.255.0",
                                                                      "127.0.10.1", "AURORA", "nimbrel.test"}));
     }},
};

INSTANTIATE_TEST_SUITE_P(Cli, ReadVerbs, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- changes

TEST_F(CliTest, RenameIsSeenByTheNextCallAndTheServerChecksTheName) {
    // REFLIB is in use by another workstation: refused before anything is sent.
    EXPECT_EQ(Run({"rename", "AURORA", "reflib", "newref"}).exitCode, 1);
    // The new name is cut at the colon and put in upper case: "newref:x" becomes NEWREF. The old
    // name may be typed in lower case as well.
    json doc = Json({"rename", "AURORA", "oldref", "newref:x"});
    EXPECT_EQ(doc["oldName"], "OLDREF");
    EXPECT_EQ(doc["newName"], "NEWREF");
    json after = Json({"volumes", "AURORA"});
    EXPECT_TRUE(Named(after["volumes"], "name", "NEWREF"));
    EXPECT_FALSE(Named(after["volumes"], "name", "OLDREF"));
    // Another volume's name and a one-letter name never reach the server.
    EXPECT_EQ(Run({"rename", "AURORA", "NEWREF", "ATLAS"}).exitCode, 1);
    // A name already taken is a refusal (1), while a name of one letter is malformed and so a
    // usage error (2).
    EXPECT_EQ(Run({"rename", "AURORA", "NEWREF", "A"}).exitCode, 2);
}

TEST_F(CliTest, MessageAndDisconnectReachTheSimulator) {
    // Several connection numbers may come before the text, and the document holds one result for
    // each.
    json sent = Json({"message", "AURORA", "2", "3", "Backup at noon"});
    EXPECT_EQ(sent["results"].size(), 2u);
    EXPECT_NE(daemon->Control("messages AURORA 2").find("Backup at noon"), std::string::npos);
    EXPECT_NE(daemon->Control("messages AURORA 3").find("Backup at noon"), std::string::npos);

    Json({"disconnect", "AURORA", "3", "--yes"});
    // The blank after the 3 belongs to the search: without it "number=3" would also match
    // connection 30.
    EXPECT_EQ(daemon->Control("sessions AURORA").find("number=3 "), std::string::npos);
    json left = Json({"connections", "AURORA"});
    EXPECT_FALSE(Named(left["connections"], "user", "JOHN"));
    // The own connection is never disconnected; a number not in use is the server's refusal.
    EXPECT_EQ(Run({"disconnect", "AURORA", "1"}).exitCode, 2);
    // A failed call still reports per connection: beside the error, the results name the number
    // with done set to false.
    json refused = Json({"disconnect", "AURORA", "40", "--yes"}, 5);
    EXPECT_EQ(refused["error"]["kind"], "notFound");
    EXPECT_EQ(refused["error"]["message"], "connection 40: no such connection (253)") << refused.dump();
    EXPECT_EQ(refused["results"][0]["done"], false);
}

TEST_F(CliTest, UserLifeCycleThroughTheAdministratorsSequences) {
    // The home directory is brought into the server's form: a backslash goes in after the colon,
    // and the last part is cut to eight characters, so ACCOUNTING becomes ACCOUNTI.
    json created = Json({"user", "AURORA", "pete", "add", "--home", "SYS:USERS\\ACCOUNTING", "--full-name", "Pete Brown"});
    EXPECT_EQ(created["homeDirectory"], "SYS:\\USERS\\ACCOUNTI");
    // The folder above the home directory was made on the server's volume.
    EXPECT_TRUE(std::filesystem::is_directory(daemon->SharesRoot() + "/AURORA/SYS/USERS"));
    EXPECT_EQ(Run({"user", "AURORA", "pete", "add"}).exitCode, 1);

    // set gives the whole list, in any order. The user then shows just these two groups in
    // alphabetical order, and the group lists PETE among its members: both sides of the membership
    // are checked.
    Json({"user", "AURORA", "pete", "groups", "set", "staff", "readers"});
    json shown = Json({"user", "AURORA", "PETE"});
    EXPECT_EQ(shown["user"]["fullName"], "Pete Brown");
    EXPECT_EQ(shown["user"]["groups"], json::array({"READERS", "STAFF"}));
    EXPECT_EQ(Json({"group", "AURORA", "staff", "members"})["members"], json::array({"ADMIN", "MARY", "PETE"}));

    Json({"user", "AURORA", "pete", "trustees", "set", "data", "write"});
    EXPECT_EQ((*Named(Json({"user", "AURORA", "pete", "trustees"})["trustees"], "volume", "DATA"))["access"], "write");
    // REFLIB offers just "none" and "read", as the trustees case above shows, so "write" is a
    // usage error and not a refusal by the server.
    EXPECT_EQ(Run({"user", "AURORA", "pete", "trustees", "set", "reflib", "write"}).exitCode, 2);

    // The new password works for a login of the new user.
    auto set = Run({"user", "AURORA", "pete", "passwd"}, {{"NIMBREL_NEW_PASSWORD", "pete1"}});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    // Calls RunCli directly because Run would log in as supervisor. The lambda makes a changed
    // copy of the environment, so the fixture's own password stays in force for the calls that
    // follow.
    auto login = RunCli({"info", "AURORA", "--user", "pete", "--json"}, [&] {
        auto e = env;
        e["NIMBREL_PASSWORD"] = "pete1";
        return e;
    }());
    EXPECT_EQ(login.exitCode, 0) << login.err;

    Json({"user", "AURORA", "pete", "delete", "--yes"});
    // 5 stands for an object that does not exist, which shows that the deletion took place.
    // Deleting SUPERVISOR, in contrast, is turned down as a usage error.
    EXPECT_EQ(Run({"user", "AURORA", "pete"}).exitCode, 5);
    EXPECT_EQ(Run({"user", "AURORA", "supervisor", "delete"}).exitCode, 2);
}

TEST_F(CliTest, GroupMembersSetReplacesTheMembership) {
    Json({"group", "AURORA", "night", "add", "--full-name", "Night shift"});
    // The group is new and empty here, and the later removal of JOHN has to leave MARY in place.
    Json({"group", "AURORA", "night", "members", "set", "john", "mary"});
    json group = Json({"group", "AURORA", "night"});
    EXPECT_EQ(group["group"]["fullName"], "Night shift");
    EXPECT_EQ(group["group"]["members"], json::array({"JOHN", "MARY"}));
    Json({"group", "AURORA", "night", "members", "remove", "john"});
    // Searching the dumped text finds the name anywhere in the list, whatever its position. The
    // change made through the group must show on the user's side too.
    EXPECT_EQ(Json({"user", "AURORA", "john"})["user"]["groups"].dump().find("NIGHT"), std::string::npos);
    EXPECT_EQ(Json({"group", "AURORA", "night"})["group"]["members"], json::array({"MARY"}));
    Json({"group", "AURORA", "night", "delete", "--yes"});
    EXPECT_EQ(Json({"groups", "AURORA"})["groups"].dump().find("NIGHT"), std::string::npos);
}

// ---------------------------------------------------------------- failures

struct FailureCase {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    // Each class of failure has its status and its kind: 1 refused, 2 usage, 3 connect, 4 transfer
    // and 5 notFound. Scripts may rely on either, so both are checked together.
    int exitCode;
    const char* kind;
};

class Failures : public CliTest, public ::testing::WithParamInterface<FailureCase> {};

// The arguments go to RunCli as they stand, without the --user that Run adds, so cases such as
// "unknown_verb" are tested alone. A case that needs a login names its user itself.
TEST_P(Failures, ExitStatusAndErrorDocument) {
    const FailureCase& c = GetParam();
    // The scenario has connections of its own, so the count is compared with this starting value
    // and not with zero.
    const int sessions = Sessions("AURORA");
    auto args = c.args;
    args.push_back("--json");
    auto e = env;
    for (const auto& [k, v] : c.env) e[k] = v;
    CliResult r = RunCli(args, e);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    json doc = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    EXPECT_EQ(doc["version"], 1);
    EXPECT_EQ(doc["error"]["kind"], c.kind);
    EXPECT_FALSE(r.err.empty());
    // Whatever failed, the command logged out what it logged in.
    EXPECT_EQ(Sessions("AURORA"), sessions);
}

// A wrong password, an unknown server and a server too old all count as "connect". For dismount
// the two classes differ: REFLIB could be dismounted but is in use (1), while SYS is a DOS volume,
// which the verb does not accept (2).
const FailureCase kFailureCases[] = {
    {"unknown_verb", {"frobnicate"}, {}, 2, "usage"},
    {"password_argument", {"info", "AURORA", "--password", "NIMBREL"}, {}, 2, "usage"},
    {"missing_server", {"volumes"}, {}, 2, "usage"},
    {"empty_password", {"info", "AURORA", "--user", "supervisor"}, {{"NIMBREL_PASSWORD", ""}}, 3, "connect"},
    {"wrong_password", {"info", "AURORA", "--user", "supervisor"}, {{"NIMBREL_PASSWORD", "WRONG"}}, 3, "connect"},
    {"user_without_password", {"info", "AURORA", "--user", "guest"}, {{"NIMBREL_PASSWORD", ""}}, 3, "connect"},
    {"unknown_server", {"info", "NOSUCH", "--user", "supervisor"}, {}, 3, "connect"},
    {"old_server", {"info", "DORADO", "--user", "supervisor"}, {}, 3, "connect"},
    {"server_refuses_empty_shelf", {"jukebox", "AURORA", "1", "load", "50", "1", "--user", "supervisor"}, {}, 1,
     "refused"},
    {"volume_in_use", {"dismount", "AURORA", "reflib", "--user", "supervisor"}, {}, 1, "refused"},
    {"dos_volume", {"dismount", "AURORA", "SYS", "--user", "supervisor"}, {}, 2, "usage"},
    {"bad_ip", {"ip", "set", "NEWBOX2", "--ip", "10.0.0.256"}, {}, 2, "usage"},
    {"no_router_on_version_1", {"ip", "set", "NEWBOX1", "--router", "127.0.10.1"}, {}, 2, "usage"},
};

INSTANTIATE_TEST_SUITE_P(Cli, Failures, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, EmptyPasswordVariableCountsAsNoPasswordOnlyWhenUnset) {
    // An empty NIMBREL_PASSWORD is a given (empty) password: the login is refused, not asked for.
    auto e = env;
    e["NIMBREL_PASSWORD"] = "";
    CliResult r = RunCli({"info", "AURORA", "--user", "supervisor"}, e);
    EXPECT_EQ(r.exitCode, 3);
    // With the variable unset and a pipe for stdin there is no password and nobody to ask, so the
    // call ends as a usage error that tells which variable to set.
    e.erase("NIMBREL_PASSWORD");
    r = RunCli({"info", "AURORA", "--user", "supervisor"}, e);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("NIMBREL_PASSWORD"), std::string::npos);
}

TEST_F(CliTest, TransferFailuresAndAVanishedServer) {
    const int sessions = Sessions("AURORA");
    // The fault hits the data transfer while the login still works, which is why the status is 4
    // and not 3. The error carries a status of its own, and the session must be gone afterwards
    // although the call failed halfway.
    daemon->Control("fault AURORA write on");
    json failed = Json({"volumes", "AURORA"}, 4);
    EXPECT_EQ(failed["error"]["kind"], "transfer");
    EXPECT_FALSE(failed["error"]["status"].is_null());
    daemon->Control("fault AURORA clear");
    EXPECT_EQ(Sessions("AURORA"), sessions);

    daemon->Control("fault AURORA vanish");
    EXPECT_EQ(Json({"info", "AURORA"}, 3)["error"]["kind"], "connect");
    // The server must come back before the last call, which shows that the failure left nothing
    // behind that blocks a new login.
    daemon->Control("fault AURORA return");
    EXPECT_EQ(Run({"info", "AURORA"}).exitCode, 0);
}

// ---------------------------------------------------------------- dialogs

TEST_F(CliTest, JukeboxDialogsAreAnsweredOrCancelledNeverLeftWaiting) {
    // Nobody to answer: the dialog is cancelled on the server and its text reported.
    json unanswered = Json({"jukebox", "AURORA", "1", "mount"}, 2);
    EXPECT_NE(unanswered["error"]["message"].get<std::string>().find("Insert the disc"), std::string::npos);
    // The document lists each dialog that came up, even when the call failed, so a script can see
    // what it would have had to answer.
    EXPECT_EQ(unanswered["dialogs"][0]["dialog"], 1);

    // An answer that is not one of the dialog's choices is refused the same way.
    json wrong = Json({"jukebox", "AURORA", "1", "mount", "--answer", "retry"}, 2);
    EXPECT_NE(wrong["error"]["message"].get<std::string>().find("--answer retry"), std::string::npos);

    // Cancelling on request is a regular end with status 0 and an empty list, unlike the
    // unanswered dialog above with status 2.
    json cancelled = Json({"jukebox", "AURORA", "1", "mount", "--answer", "cancel"});
    EXPECT_EQ(cancelled["dialogs"][0]["answer"], "cancel");
    EXPECT_EQ(cancelled["mounted"].size(), 0u);

    // This works only if the three dialogs before were really ended on the server: one still open
    // would hold the jukebox.
    json mounted = Json({"jukebox", "AURORA", "1", "mount", "--answer", "ok"});
    ASSERT_EQ(mounted["mounted"].size(), 1u);
    EXPECT_EQ(mounted["mounted"][0]["name"], "NEWDISC1");
    EXPECT_EQ(mounted["dialogs"][0]["answer"], "ok");
    EXPECT_TRUE(Named(Json({"volumes", "AURORA"})["volumes"], "name", "NEWDISC1"));

    // The new disc goes back to its shelf through the dismount dialogs.
    json dismounted = Json({"dismount", "AURORA", "newdisc1", "--yes"});
    EXPECT_EQ(dismounted["dismounted"], json::array({"NEWDISC1"}));
    EXPECT_FALSE(Named(Json({"volumes", "AURORA"})["volumes"], "name", "NEWDISC1"));
}

// ---------------------------------------------------------------- long work

TEST_F(CliTest, CtrlCWhileWaitingLogsOutAndLeavesTheCopyRunning) {
    // With the clock stopped the copy stays at 0%, so it cannot finish before the signal arrives.
    daemon->Control("clock freeze");
    const int sessions = Sessions("AURORA");
    auto e = env;
    CliProcess p({"mirror", "AURORA", "start", "reflib", "--wait", "--interval", "1", "--user", "supervisor"}, e);
    ASSERT_TRUE(p.WaitForErr("Mirrorplex REFLIB: 0%")) << p.Finish().err;
    // The waiting command holds one login for as long as it waits; the same count without it is
    // expected after the signal.
    EXPECT_EQ(Sessions("AURORA"), sessions + 1);
    p.Signal(SIGINT);
    CliResult r = p.Finish();
    // 130 is 128 plus SIGINT (2). The command has to catch the signal to log out and print its
    // hint, so this is an exit status of its own choosing.
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_NE(r.err.find("abort stops it"), std::string::npos);
    EXPECT_EQ(Sessions("AURORA"), sessions);
    // A new call sees the copy still running, which shows that the signal ended the waiting and
    // not the work on the server. Only the abort below ends it.
    json status = Json({"mirror", "AURORA", "status"});
    EXPECT_EQ(status["copying"]["volume"], "REFLIB");
    Json({"mirror", "AURORA", "abort", "--yes"});
    EXPECT_TRUE(Json({"mirror", "AURORA", "status"})["copying"].is_null());
}

TEST_F(CliTest, WaitFollowsTheServersClockWithPlainLinesWhenPiped) {
    daemon->Control("clock freeze");
    CliProcess scan({"jukebox", "AURORA", "1", "scan", "1", "20", "--wait", "--interval", "1", "--json", "--user",
                     "supervisor"},
                    env);
    // gtest evaluates the streamed message only when the check fails, so Finish does not end the
    // command early when all is well.
    ASSERT_TRUE(scan.WaitForErr("Scan of jukebox 1: 0%")) << scan.Finish().err;
    // Half of the 20 shelves are scanned after a step of 10000, hence the 50%. The later step of
    // 20000 goes past what is left, so the scan is complete at the command's next look.
    daemon->Control("clock step 10000");
    ASSERT_TRUE(scan.WaitForErr("Scan of jukebox 1: 50%")) << scan.Finish().err;
    daemon->Control("clock step 20000");
    CliResult r = scan.Finish();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Not a terminal: one plain line per change, no carriage returns.
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    json doc = json::parse(r.out);
    EXPECT_EQ(doc["complete"], true);
    // A shelf with an error counts as scanned: the 20 shelves are four discs, one error and
    // fifteen without either.
    EXPECT_EQ(doc["scanned"], 20);
    // Shelves 1, 2, 5, 6 hold discs; shelf 9 reports the jukebox's error 33.
    EXPECT_EQ(doc["discs"], 4);
    ASSERT_EQ(doc["errors"].size(), 1u);
    EXPECT_EQ(doc["errors"][0]["shelf"], 9);
    EXPECT_EQ(doc["errors"][0]["error"], 33);
}

// ---------------------------------------------------------------- IP settings

TEST_F(CliTest, IpSetIsTakenAtTheNextReboot) {
    // The server is named by its Ethernet address, and the new name is put in upper case. Status 0
    // means that the server took the values, not that it uses them yet.
    json set = Json({"ip", "set", "00A0C9100006", "--ip", "127.0.10.46", "--mask", "255.255.255.0", "--name", "lab6",
                     "--yes"});
    EXPECT_EQ(set["server"]["name"], "LAB6");
    EXPECT_EQ(set["status"], 0);
    // Still the old values until the server restarts.
    EXPECT_EQ((*Named(Json({"ip", "find"})["servers"], "ethernet", "00A0C9100006"))["ipAddress"], "1.1.1.1");
    // Named by its old name, which holds until the restart is done. The clock step then carries
    // the simulated server past the restart.
    Json({"ip", "reboot", "NEWBOX2", "--yes"});
    daemon->Control("clock step 10000");
    json after = Json({"ip", "find"});
    const json* lab = Named(after["servers"], "ethernet", "00A0C9100006");
    ASSERT_TRUE(lab);
    EXPECT_EQ((*lab)["ipAddress"], "127.0.10.46");
    EXPECT_EQ((*lab)["name"], "LAB6");
    EXPECT_EQ(Json({"ip", "reboot", "NOSUCHBOX"}, 3)["error"]["kind"], "connect");
}

// ---------------------------------------------------------------- the password

TEST_F(CliTest, PasswordNeverInArgumentsLogOrOutput) {
    // Already in upper case, so a copy of the password that was put in upper case on the way is
    // found by the same searches.
    const std::string secret = "QZJX7WKP";
    Run({"user", "AURORA", "mary", "passwd"}, {{"NIMBREL_NEW_PASSWORD", secret}});
    // The login below succeeds, so the line end in the file does not count as part of the
    // password.
    dir.Write("mary.pw", secret + "\n");
    auto e = env;
    e.erase("NIMBREL_PASSWORD");
    // A slow call, so that the running process's arguments can be read.
    daemon->Control("fault AURORA delay 300");
    CliProcess p({"volumes", "AURORA", "--user", "mary", "--password-file", dir.File("mary.pw"), "--log"}, e);
    std::string cmdline;
    for (int i = 0; i < 50 && cmdline.empty(); ++i) {
        std::ifstream in("/proc/" + std::to_string(p.Pid()) + "/cmdline");
        // The arguments in cmdline are parted by zero bytes. With \x01 as the delimiter getline
        // reads past them, so the string holds all arguments and not just the first.
        std::getline(in, cmdline, '\x01');
        ::usleep(20000);
    }
    CliResult r = p.Finish();
    daemon->Control("fault AURORA clear");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(cmdline.empty());
    EXPECT_EQ(cmdline.find(secret), std::string::npos);
    EXPECT_EQ(r.out.find(secret), std::string::npos);
    EXPECT_EQ(r.err.find(secret), std::string::npos);
    std::string log = dir.Read("config/nimbrel.Log");
    // The searches for the password mean something only if the log was written in full, so a call
    // known to be in the trace is looked for first.
    EXPECT_NE(log.find("NetMgtConnect"), std::string::npos) << "the full trace was not written";
    EXPECT_EQ(log.find(secret), std::string::npos);
    EXPECT_EQ(dir.Read("daemon.log").find(secret), std::string::npos);

    // A password given as an argument is refused without being repeated.
    CliResult refused = RunCli({"info", "AURORA", "--password=" + secret}, env);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err.find(secret), std::string::npos);
}

// The command on a terminal of its own: what it shows, and keys typed when asked.
class Terminal {
public:
    // forkpty gives the child a terminal as its stdin, stdout, stderr and controlling terminal, so
    // the command asks its questions as it does for a person at the keyboard. The child never
    // comes back from ExecCli.
    Terminal(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
        pid_ = ::forkpty(&fd_, nullptr, nullptr, nullptr);
        if (pid_ == 0) ExecCli(args, env);
    }
    ~Terminal() {
        // Reached with a live process when an ASSERT leaves the test early; after Finish pid_ is
        // -1 and just the descriptor is closed.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    // Reads until text has been shown (bounded); false when it never came.
    bool WaitFor(const std::string& text, int seconds = 30) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (shown.find(text, from_) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !ReadSome()) return false;
        }
        // The next search starts behind this match, so texts must be waited for in the order in
        // which they appear, and a prompt shown twice is not taken for its first showing. shown
        // itself keeps everything.
        from_ = shown.find(text, from_) + text.size();
        return true;
    }
    void Type(const std::string& keys) { [[maybe_unused]] auto n = ::write(fd_, keys.data(), keys.size()); }
    void Signal(int signal) { ::kill(pid_, signal); }
    int Finish() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Goes on reading until the command ends: with nobody taking its output off the terminal,
        // a command that prints much would block and never exit.
        while (std::chrono::steady_clock::now() < deadline && ReadSome()) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // A death by signal gives -1 here, unlike in CliProcess, so the 130 expected after a
        // signal can only be an exit of the command itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string shown;

private:
    bool ReadSome() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 200) < 0) return false;
        // Nothing came within 200 ms: that is no end, so true lets the caller check its deadline
        // and try again.
        if ((p.revents & (POLLIN | POLLHUP)) == 0) return true;
        char buffer[1024];
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        // On Linux the read fails with EIO once the other side of the terminal is closed, so an
        // error counts as the end just like 0.
        if (n <= 0) return false;  // the command has ended
        shown.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    pid_t pid_ = -1;
    int fd_ = -1;
    std::size_t from_ = 0;
};

TEST_F(CliTest, OnATerminalThePasswordIsAskedWithoutEchoAndDialogsTakeAKey) {
    auto e = env;
    e.erase("NIMBREL_PASSWORD");
    {
        Terminal t({"connections", "AURORA", "--user", "supervisor"}, e);
        ASSERT_TRUE(t.WaitFor("Password for SUPERVISOR on AURORA: ")) << t.shown;
        // A terminal echoes what is typed unless the program turns that off, and the echo would
        // land in shown. That is what the search for the password below relies on.
        t.Type(std::string(kSupervisorPassword) + "\n");
        EXPECT_EQ(t.Finish(), 0) << t.shown;
        EXPECT_NE(t.shown.find("SUPERVISOR"), std::string::npos);
        EXPECT_EQ(t.shown.find(kSupervisorPassword), std::string::npos) << "the password was echoed";
    }
    Terminal t({"jukebox", "AURORA", "1", "mount", "--user", "supervisor"}, env);
    ASSERT_TRUE(t.WaitFor("Insert the disc into the mail slot of jukebox #1")) << t.shown;
    ASSERT_TRUE(t.WaitFor("c=cancel")) << t.shown;
    // One key without a line end is enough. The cancelled dialog ends with status 0, as with
    // --answer cancel.
    t.Type("c");
    EXPECT_EQ(t.Finish(), 0) << t.shown;
    EXPECT_NE(t.shown.find("The jukebox operation was cancelled."), std::string::npos) << t.shown;
    EXPECT_NE(t.shown.find("no volume was mounted"), std::string::npos) << t.shown;
}

// ---------------------------------------------------------------- checked before anything is sent

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    // A piece of the message that belongs to this case alone, so that a usage error with some
    // other cause does not pass for the expected one.
    const char* said;  // in the message
};

class RefusedBeforeSending : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

// The server is gone: any request would end in a connect error (3), so a
// usage error (2) shows that the call stopped before sending anything.
TEST_P(RefusedBeforeSending, AsAUsageErrorNamingNimbrel) {
    const UsageCase& c = GetParam();
    // Taken back right after the call and before the checks, since an ASSERT among them may leave
    // the test.
    daemon->Control("fault AURORA vanish");
    auto args = c.args;
    args.push_back("--json");
    CliResult r = Run(args);
    daemon->Control("fault AURORA return");
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    // rfind from position 0 looks only at the start, so the message has to begin with the
    // command's name.
    EXPECT_EQ(r.err.rfind("nimbrel: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find("Quillon"), std::string::npos) << r.err;
    // With --json a usage error is told twice, as a message on stderr and as a document on stdout,
    // so the output can be parsed even for a call that was never made.
    json doc = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    EXPECT_EQ(doc["error"]["kind"], "usage");
}

const UsageCase kUsageCases[] = {
    {"interval_zero", {"mirror", "AURORA", "start", "reflib", "--wait", "--interval", "0"}, "--interval"},
    {"interval_text", {"jukebox", "AURORA", "1", "scan", "--wait", "--interval", "soon"}, "--interval"},
    {"answer_unknown", {"jukebox", "AURORA", "1", "mount", "--answer", "maybe"}, "--answer"},
    {"option_of_another_verb", {"volumes", "AURORA", "--home", "SYS:X"}, "--home is not an option of nimbrel volumes"},
    {"ip_option_on_a_server_verb", {"info", "AURORA", "--mask", "255.255.255.0"}, "--mask is not an option"},
    {"dot_dot_home", {"user", "AURORA", "pete", "add", "--home", "SYS:HOME\\..\\..\\ETC"}, "'..'"},
    {"unknown_format", {"volumes", "AURORA", "--format", "xml"}, "--format"},
    {"json_against_tsv", {"volumes", "AURORA", "--json", "--format", "tsv"}, "contradict"},
    {"new_password_file_a_folder", {"user", "AURORA", "mary", "passwd", "--new-password-file", "/"},
     "not a regular file"},
    {"dry_run_of_a_change_that_does_not_ask", {"user", "AURORA", "pete", "add", "--dry-run"}, "--dry-run is not for user add"},
    {"yes_for_a_start", {"mirror", "AURORA", "start", "reflib", "--yes"}, "--yes is not for mirror start"},
    {"mask_with_a_gap", {"ip", "set", "00A0C9100006", "--mask", "255.0.255.0"}, "not contiguous"},
    {"network_address", {"ip", "set", "00A0C9100006", "--ip", "127.0.10.0", "--mask", "255.255.255.0"},
     "network address"},
    {"broadcast_address", {"ip", "set", "00A0C9100006", "--ip", "127.0.10.255", "--mask", "255.255.255.0"},
     "broadcast address"},
};

INSTANTIATE_TEST_SUITE_P(Cli, RefusedBeforeSending, ::testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- new passwords

struct NewPasswordCase {
    const char* name;
    // FOLDER and EMPTY stand for paths inside the temporary folder, which is not known yet when
    // the table is built; the test puts the real paths in.
    std::vector<std::string> extra;  // options
    std::map<std::string, std::string> env;
    int exitCode;
};

class NewPasswords : public CliTest, public ::testing::WithParamInterface<NewPasswordCase> {};

TEST_P(NewPasswords, AnEmptyOrUnreadablePasswordIsNeverSet) {
    const NewPasswordCase& c = GetParam();
    std::filesystem::create_directories(dir.File("a-folder"));
    dir.Write("empty.pw", "");
    // Gives MARY a known password first. The logins at the end can then tell whether the call
    // under test left it alone or replaced it.
    auto set = Run({"user", "AURORA", "mary", "passwd"}, {{"NIMBREL_NEW_PASSWORD", "MARY1"}});
    ASSERT_EQ(set.exitCode, 0) << set.err;

    std::vector<std::string> args = {"user", "AURORA", "mary", "passwd"};
    for (auto a : c.extra) {
        if (a == "FOLDER") a = dir.File("a-folder");
        if (a == "EMPTY") a = dir.File("empty.pw");
        args.push_back(a);
    }
    auto e = env;
    // Each case is to have just the source it names: the variable is removed first and comes back
    // only from the case's own env.
    e.erase("NIMBREL_NEW_PASSWORD");
    for (const auto& [k, v] : c.env) e[k] = v;
    args.push_back("--user");
    args.push_back("supervisor");
    CliResult r = RunCli(args, e);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // Unless asked for, the empty password never logs MARY in, and the old one still does.
    auto as = [&](const std::string& password) {
        auto m = env;
        m["NIMBREL_PASSWORD"] = password;
        return RunCli({"info", "AURORA", "--user", "mary"}, m).exitCode;
    };
    if (c.exitCode != 0) {
        // 3 is a refused login. Together the two lines show that the failed call neither set an
        // empty password nor changed the old one.
        EXPECT_EQ(as(""), 3);
        EXPECT_EQ(as("MARY1"), 0);
    } else {
        // The call was asked to set the empty password, so the old one has to be refused from now
        // on.
        EXPECT_NE(as("MARY1"), 0);
    }
}

const NewPasswordCase kNewPasswordCases[] = {
    {"file_is_a_folder", {"--new-password-file", "FOLDER"}, {}, 2},
    {"empty_file", {"--new-password-file", "EMPTY"}, {}, 2},
    {"empty_variable", {}, {{"NIMBREL_NEW_PASSWORD", ""}}, 2},
    {"empty_asked_for", {"--new-password-file", "EMPTY", "--empty-password"}, {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Cli, NewPasswords, ::testing::ValuesIn(kNewPasswordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- user add refusals

struct AddCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    // The server's own number for the refusal, where the case expects a certain one; with nullopt
    // the error's status is not looked at.
    std::optional<int> status;
    const char* said;
};

class UserAddRefusals : public CliTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(UserAddRefusals, NothingIsCreatedAndTheRightStatusIsShown) {
    const AddCase& c = GetParam();
    // Compared whole with the list after the failed call, so a user created and left behind would
    // be noticed under whatever name.
    json before = Json({"users", "AURORA"});
    json doc = Json(c.args, c.exitCode);
    if (c.status) {
        EXPECT_EQ(doc["error"]["status"], *c.status) << doc.dump();
    }
    EXPECT_NE(doc["error"]["message"].get<std::string>().find(c.said), std::string::npos) << doc.dump();
    EXPECT_EQ(Json({"users", "AURORA"})["users"], before["users"]);
}

// The two NOVOL cases differ in the folders above the home directory: the second path has one that
// would have to be made first. Either way the missing volume is reported as not found (5), and no
// user may exist afterwards.
const AddCase kAddCases[] = {
    // The server refuses a blank name with 154; the read-back afterwards would say 252.
    {"blank_name", {"user", "AURORA", " ", "add"}, 1, 154, "the name is not valid (154)"},
    {"home_on_a_missing_volume", {"user", "AURORA", "pete", "add", "--home", "NOVOL:PETE"}, 5, std::nullopt,
     "NOVOL"},
    {"home_folders_on_a_missing_volume", {"user", "AURORA", "pete", "add", "--home", "NOVOL:\\HOME\\PETE"}, 5,
     std::nullopt, "NOVOL"},
};

INSTANTIATE_TEST_SUITE_P(Cli, UserAddRefusals, ::testing::ValuesIn(kAddCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- interrupting scans

class ScanInterrupted : public CliTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ScanInterrupted, CtrlCStopsTheScanAndLogsOut) {
    const int sessions = Sessions("AURORA");
    // Slows each answer down, so that the scan is still running when the signal is sent.
    daemon->Control("fault AURORA delay 400");
    CliProcess p({GetParam(), "AURORA", "--user", "supervisor"}, env);
    // Waits up to 200 times 20 ms, about four seconds, for the login to show on the server. A
    // signal sent before it would not test the logout.
    for (int i = 0; i < 200 && Sessions("AURORA") == sessions; ++i) ::usleep(20000);
    ASSERT_EQ(Sessions("AURORA"), sessions + 1);
    p.Signal(SIGINT);
    CliResult r = p.Finish();
    daemon->Control("fault AURORA clear");
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_TRUE(r.out.empty()) << "a cut list was printed: " << r.out;
    EXPECT_EQ(Sessions("AURORA"), sessions);
}

// The parameter is the verb itself, the first argument of the command.
INSTANTIATE_TEST_SUITE_P(Cli, ScanInterrupted, ::testing::Values("users", "groups"));

// ---------------------------------------------------------------- confirmation and dry runs

struct DestructiveCase {
    const char* name;
    std::vector<std::string> args;
    const char* request;  // the first request a dry run names
    // Takes the fixture's base because Destructive is declared only after this struct. The cast in
    // the table is valid since these cases run in that class alone.
    std::function<bool(CliTest&)> untouched;
};

// The helpers are public so that the lambdas of the table, which stand outside the class, can call
// them.
class Destructive : public CliTest, public ::testing::WithParamInterface<DestructiveCase> {
public:
    // Any failure of the call counts as "not there", a failed login included. That is why the test
    // first expects the object to be found and only at the end to be gone.
    bool HasUser(const std::string& user) { return Run({"user", "AURORA", user}).exitCode == 0; }
    bool HasGroup(const std::string& group) { return Run({"group", "AURORA", group}).exitCode == 0; }
    bool HasVolume(const std::string& volume) { return Run({"volume", "AURORA", volume}).exitCode == 0; }
    // Read from the simulator and with the blank after the number, so 3 is not found in 30.
    bool HasConnection(int n) { return daemon->Control("sessions AURORA").find("number=" + std::to_string(n) + " ") != std::string::npos; }
};

// Three calls on the same server: the bare one is refused, the dry run changes nothing, and the
// one with --yes does it. The order matters, as only the last may remove the object.
TEST_P(Destructive, WithoutATerminalNeedsYesAndADryRunSendsNothing) {
    const DestructiveCase& c = GetParam();
    CliResult refused = Run(c.args);
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
    EXPECT_TRUE(c.untouched(*this));

    auto args = c.args;
    args.push_back("--dry-run");
    json dry = Json(args);
    EXPECT_EQ(dry["dryRun"], true);
    ASSERT_FALSE(dry["requests"].empty()) << dry.dump();
    // A dry run may list several requests; the first has to be the one that makes the change.
    EXPECT_EQ(dry["requests"][0]["request"], c.request);
    EXPECT_TRUE(c.untouched(*this));

    // Replaces the --dry-run pushed last, so the real call has otherwise the same arguments.
    args.back() = "--yes";
    CliResult done = Run(args);
    EXPECT_EQ(done.exitCode, 0) << done.err;
    EXPECT_FALSE(c.untouched(*this)) << "the change itself did not happen";
}

const DestructiveCase kDestructiveCases[] = {
    {"user_delete", {"user", "AURORA", "john", "delete"}, "NetMgtDeleteUserAccount",
     [](CliTest& t) { return static_cast<Destructive&>(t).HasUser("john"); }},
    {"group_delete", {"group", "AURORA", "readers", "delete"}, "NetMgtDeleteGroup",
     [](CliTest& t) { return static_cast<Destructive&>(t).HasGroup("readers"); }},
    {"disconnect", {"disconnect", "AURORA", "3"}, "NetMgtDisconnectConnID",
     [](CliTest& t) { return static_cast<Destructive&>(t).HasConnection(3); }},
    {"dismount", {"dismount", "AURORA", "oldref"}, "NetMgtDismountVolume",
     [](CliTest& t) { return static_cast<Destructive&>(t).HasVolume("oldref"); }},
};

INSTANTIATE_TEST_SUITE_P(Cli, Destructive, ::testing::ValuesIn(kDestructiveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, IpSetKeepsPendingValuesWarnsAndTakesTheColonForm) {
    // A dry run names the request and its values and sends none.
    json dry = Json({"ip", "set", "00:a0:c9:10:00:06", "--ip", "127.0.10.46", "--mask", "255.255.255.0", "--dry-run"});
    EXPECT_EQ(dry["requests"][0]["request"], "SetProperties");
    EXPECT_EQ(dry["requests"][0]["arguments"]["ip"], "127.0.10.46");
    // Nothing was pending before this call, and the dry run must not have left anything either:
    // hence no warning here.
    CliResult first = Run({"ip", "set", "00:a0:c9:10:00:06", "--ip", "127.0.10.46", "--mask", "255.255.255.0", "--yes"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.err.find("pending"), std::string::npos) << first.err;
    // The second call keeps the first one's address and says what is pending.
    auto args = std::vector<std::string>{"ip", "set", "00A0C9100006", "--name", "lab7", "--yes", "--json"};
    CliResult second = Run(args);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.err.find("pending until the server reboots (ip 127.0.10.46"), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("this call changes name NEWBOX2 -> LAB7"), std::string::npos) << second.err;
    json sent = json::parse(second.out);
    // This call gave only a name, yet the address of the first call is sent along. Without that,
    // the second call would put the old address back before the server ever took the new one.
    EXPECT_EQ(sent["server"]["ipAddress"], "127.0.10.46");
    EXPECT_EQ(sent["server"]["name"], "LAB7");

    Json({"ip", "reboot", "00:A0:C9:10:00:06", "--yes"});
    // Carries the simulated server past its restart, after which both pending values are in use.
    daemon->Control("clock step 10000");
    json found = Json({"ip", "find"});
    const json* lab = Named(found["servers"], "ethernet", "00A0C9100006");
    ASSERT_TRUE(lab);
    EXPECT_EQ((*lab)["ipAddress"], "127.0.10.46");
    EXPECT_EQ((*lab)["name"], "LAB7");
    // Taken by the reboot: nothing is pending any more.
    CliResult third = Run({"ip", "set", "00A0C9100006", "--domain", "lab.test", "--yes"});
    EXPECT_EQ(third.exitCode, 0) << third.err;
    EXPECT_EQ(third.err.find("pending"), std::string::npos) << third.err;
}

// ---------------------------------------------------------------- formats

TEST_F(CliTest, TsvWithoutHeadersAndHumanSizes) {
    CliResult tsv = Run({"users", "AURORA", "--format", "tsv", "--no-headers"});
    ASSERT_EQ(tsv.exitCode, 0) << tsv.err;
    std::istringstream lines(tsv.out);
    std::string first;
    std::getline(lines, first);
    EXPECT_EQ(first, "ADMIN\tSYS:HOME\\ADMIN");
    CliResult headed = Run({"groups", "AURORA", "--format", "tsv"});
    // The header line of a table with one column holds no tab at all.
    EXPECT_EQ(headed.out.substr(0, headed.out.find('\n')), "GROUP");

    CliResult exact = Run({"mirror", "AURORA", "status"});
    CliResult human = Run({"mirror", "AURORA", "status", "--human"});
    ASSERT_EQ(human.exitCode, 0) << human.err;
    // Drive E: holds 4000000 clusters of 4 KB, past 32 bits; half of them free.
    EXPECT_EQ(Pair(exact.out, "Total"), "16384000000 bytes") << exact.out;
    EXPECT_EQ(Pair(exact.out, "Free"), "8192000000 bytes") << exact.out;
    // 4000000 times 4096 is 16384000000 bytes, about 15.26 GiB; the free half is about 7.63 GiB.
    EXPECT_EQ(Pair(human.out, "Total"), "15.3 GiB") << human.out;
    EXPECT_EQ(Pair(human.out, "Free"), "7.6 GiB") << human.out;
    // JSON stays exact whatever --human says.
    json status = Json({"mirror", "AURORA", "status", "--human"});
    EXPECT_EQ(status["totalBytes"], 16384000000ull) << status.dump();
    EXPECT_EQ(status["freeBytes"], 8192000000ull) << status.dump();
    // The documents are compared whole, so --human may not change any other member either.
    EXPECT_EQ(status, Json({"mirror", "AURORA", "status"}));
}

TEST_F(CliTest, ConfigFileNamesOtherSavedLists) {
    std::filesystem::create_directories(dir.File("elsewhere"));
    // Written with carriage returns at the line ends, which must not become part of the server's
    // name: ZEPHYR is looked for exactly.
    dir.Write("elsewhere/other.ini", "[NCP SERVERS]\r\nServer1=ZEPHYR\r\n");
    json other = Json({"servers", "--config", dir.File("elsewhere/other.ini")});
    EXPECT_TRUE(Named(other["servers"], "name", "ZEPHYR")) << other.dump();
    // Without --config the usual list is read again, so naming a file holds for a single call and
    // is not remembered.
    json usual = Json({"servers", "--saved"});
    EXPECT_FALSE(Named(usual["servers"], "name", "ZEPHYR")) << usual.dump();
    EXPECT_EQ(Run({"servers", "--config", dir.File("elsewhere")}).exitCode, 2);
}

TEST_F(CliTest, ConfirmationOnATerminalNamesTheTargetAndTakesOneKey) {
    {
        Terminal t({"user", "AURORA", "john", "delete", "--user", "supervisor"}, env);
        ASSERT_TRUE(t.WaitFor("Delete user JOHN from AURORA?")) << t.shown;
        ASSERT_TRUE(t.WaitFor("[y/N]")) << t.shown;
        t.Type("n");
        // A "no" ends with 2, the same status as a call that lacks --yes where nobody can be
        // asked.
        EXPECT_EQ(t.Finish(), 2) << t.shown;
    }
    EXPECT_EQ(Run({"user", "AURORA", "john"}).exitCode, 0);
    Terminal t({"user", "AURORA", "john", "delete", "--user", "supervisor"}, env);
    ASSERT_TRUE(t.WaitFor("[y/N]")) << t.shown;
    t.Type("y");
    EXPECT_EQ(t.Finish(), 0) << t.shown;
    // 5 for the lookup shows that JOHN is gone; the same lookup gave 0 after the "n" above.
    EXPECT_EQ(Run({"user", "AURORA", "john"}).exitCode, 5);
}

// ---------------------------------------------------------------- signals during a dialog

class DialogSignals : public CliTest, public ::testing::WithParamInterface<int> {};

TEST_P(DialogSignals, TheWaitingDialogIsCancelledAndTheJukeboxFreed) {
    const int sessions = Sessions("AURORA");
    {
        Terminal t({"jukebox", "AURORA", "1", "mount", "--user", "supervisor"}, env);
        ASSERT_TRUE(t.WaitFor("c=cancel")) << t.shown;
        t.Signal(GetParam());
        // All three signals end in 130, not in 128 plus their own number, which would be 129 for a
        // hangup and 131 for a quit.
        EXPECT_EQ(t.Finish(), 130) << t.shown;
    }
    // Terminal's Finish has waited for the process, so a login still counted here was left behind
    // by it.
    EXPECT_EQ(Sessions("AURORA"), sessions);
    // Not left waiting for a key: the next mount gets its own dialog and mounts.
    json mounted = Json({"jukebox", "AURORA", "1", "mount", "--answer", "ok"});
    EXPECT_EQ(mounted["mounted"].size(), 1u) << mounted.dump();
}

INSTANTIATE_TEST_SUITE_P(Cli, DialogSignals, ::testing::Values(SIGINT, SIGHUP, SIGQUIT),
                         [](const auto& info) {
                             return std::string(info.param == SIGINT ? "interrupt" : info.param == SIGHUP ? "hangup" : "quit");
                         });

// Needs no fixture: the command gets an empty environment and no server runs, so neither may be
// needed for the help.
TEST(CliHelp, AloneAShortUsageOnStderr) {
    CliResult alone = RunCli({}, {});
    EXPECT_EQ(alone.exitCode, 2);
    EXPECT_TRUE(alone.out.empty()) << alone.out;
    EXPECT_EQ(alone.err.rfind("Usage: nimbrel COMMAND", 0), 0u) << alone.err;
    // Counts line ends, so at most five lines pass.
    EXPECT_LT(std::count(alone.err.begin(), alone.err.end(), '\n'), 6) << "the short usage grew into the full help";
    CliResult help = RunCli({"--help"}, {});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.err.empty());
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
}

TEST(CliHelp, EveryVerbHasHelpWithoutAServer) {
    CliResult all = RunCli({"--help"}, {});
    ASSERT_EQ(all.exitCode, 0);
    std::vector<std::string> verbs;
    // Takes the verbs from the help itself: below "Commands:" each line indented by two blanks
    // gives the word up to the next blank, and the first line without the indent ends the list. A
    // change to that layout breaks this parsing.
    std::istringstream in(all.out.substr(all.out.find("Commands:")));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && line.rfind("  ", 0) == 0) verbs.push_back(line.substr(2, line.find(' ', 2) - 2));
    // Guards the parsing as much as the command: an empty list would let the loop below pass
    // without checking anything. A new verb needs a new number here.
    EXPECT_EQ(verbs.size(), 17u);
    for (const auto& v : verbs) {
        CliResult r = RunCli({v, "--help"}, {});
        EXPECT_EQ(r.exitCode, 0) << v;
        EXPECT_NE(r.out.find("Usage: nimbrel " + v), std::string::npos) << v;
        // Ends with examples of the verb itself.
        const auto examples = r.out.find("\nExamples:\n  ");
        // An ASSERT, because the position is the start of the next search.
        ASSERT_NE(examples, std::string::npos) << v;
        // Searching from the examples on keeps the usage line from counting as one, and the blank
        // after the verb keeps "users" from standing in for "user".
        EXPECT_NE(r.out.find("  nimbrel " + v + " ", examples), std::string::npos) << v;
    }
    CliResult version = RunCli({"--version"}, {});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("nimbrel ", 0), 0u);
}

}  // namespace
}  // namespace nimbrel::testing
