/*
 * Checks how servers are found on the NetWare and Microsoft networks and merged into one list. The
 * searches write the names they find into one settings section per network, and
 * NetMgtFindCDServers reads both sections back and joins them. A saved list is used as it stands
 * unless a search is asked for, so many tests fill the sections themselves. Others build a small
 * network tree or a list of NetWare objects in the fakes and run the search over it.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "common/error.h"
#include "common/settings.h"
#include "network/discovery.h"
#include "network/network_state.h"
#include "network/wnet_enum.h"
#include "tests/network/network_fixture.h"

namespace nimbrel::testing {
namespace {

using platform::kDisplayDomain;
using platform::kDisplayNetwork;

class DiscoveryTest : public NetworkTest {
protected:
    // The servers of the merged list as "NAME/protocol".
    std::vector<std::string> Find(std::int16_t search = 0) {
        std::vector<std::string> names;
        std::vector<std::int16_t> protocols;
        // The search flag is passed on as a variable because the call may change it: without a
        // saved list it comes back as -1.
        std::int16_t n = NetMgtFindCDServers(names, protocols, search);
        // The list has a fixed size: places 1 to 50 hold servers and place 0 is not used, so the
        // loop below starts at 1.
        EXPECT_EQ(names.size(), 51u);
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i) out.push_back(names[i] + "/" + std::to_string(protocols[i]));
        return out;
    }
};

// One merge: the two saved lists, the primary network, and the result as "NAME/protocol", where 1
// stands for NetWare and 2 for Microsoft.
struct MergeCase {
    const char* name;
    std::vector<std::string> ncp, smb;
    std::int16_t primary;
    std::vector<std::string> expected;
};

// GoogleTest finds this function by its name and prints the case name with a failure; otherwise it
// would print the bytes of the struct.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MergeTest : public DiscoveryTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeTest, SavedListsMergeIntoOne) {
    const MergeCase& c = GetParam();
    SaveList(kSectionNcpServers, c.ncp);
    SaveList(kSectionSmbServers, c.smb);
    PrimaryNetwork = c.primary;
    EXPECT_EQ(Find(), c.expected);
    EXPECT_TRUE(net.opens.empty()) << "a saved list must not start a search";
}

// Counts from 1, so Numbered("S", 20) ends with "S20".
std::vector<std::string> Numbered(const std::string& stem, int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back(stem + std::to_string(i));
    return out;
}

// Takes the list by value, so the tags are added to a copy.
std::vector<std::string> Tagged(std::vector<std::string> names, int protocol) {
    for (auto& n : names) n += "/" + std::to_string(protocol);
    return names;
}

// Two names mean the same server when they are equal without regard to case, after an upper-case
// "_NW" is taken off the NetWare name. The primary network then decides which name stays: ALPHA_NW
// and alpha give ALPHA_NW/1 or alpha/2. Within one network the first spelling stays. A name of one
// character ends its own section only, so NY after Q is lost while SX and SY are still read.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTest,
    ::testing::Values(
        MergeCase{"NetWareSuffixOneServerNcpPrimary", {"ALPHA_NW"}, {"alpha"}, 1, {"ALPHA_NW/1"}},
        MergeCase{"NetWareSuffixOneServerMicrosoftPrimary", {"ALPHA_NW"}, {"alpha"}, 2, {"alpha/2"}},
        MergeCase{"SuffixMustBeUpperCase", {"ALPHA_nw"}, {"ALPHA"}, 2, {"ALPHA_nw/1", "ALPHA/2"}},
        MergeCase{"OtherSuffixIsAnotherServer", {"ALPHA_NWX"}, {"ALPHA"}, 1, {"ALPHA_NWX/1", "ALPHA/2"}},
        MergeCase{"ThreeEqualNamesCollapse", {}, {"ALPHA", "ALPHA", "ALPHA"}, 1, {"ALPHA/2"}},
        MergeCase{"SameNetworkKeepsFirst", {}, {"ALPHA", "alpha"}, 2, {"ALPHA/2"}},
        MergeCase{"LastEntryFillsTheGap", {}, {"A1", "B1", "A1", "C1"}, 1, {"A1/2", "B1/2", "C1/2"}},
        MergeCase{"OneCharacterNameEndsSection", {"NX", "Q", "NY"}, {"SX", "SY"}, 1, {"NX/1", "SX/2", "SY/2"}},
        MergeCase{"AtMostFifty", Numbered("N", 30), Numbered("S", 30), 1,
                  [] {
                      // Thirty NetWare names leave 50 - 30 = 20 places, so S21 to S30 drop out.
                      auto v = Tagged(Numbered("N", 30), 1);
                      auto s = Tagged(Numbered("S", 20), 2);
                      v.insert(v.end(), s.begin(), s.end());
                      return v;
                  }()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiscoveryTest, NoSavedListSearchesAnywayAndTurnsTheFlagOn) {
    std::vector<std::string> names;
    std::vector<std::int16_t> protocols;
    std::int16_t search = 0;
    NetWareClientPresent = 0;
    // Without the NetWare library the search goes through this automation object. It has to exist,
    // since a missing one raises an error, but here it finds nothing.
    automation.classes[kBinderyProgId] = [](const std::string&, std::vector<platform::AutomationValue>&) {
        return platform::AutomationValue{};
    };
    // The empty parent name is the root of the network, so this server is found without any
    // domain.
    net.children[""] = {Server("\\\\ALPHA", "Nimbrel v4.10")};
    EXPECT_EQ(NetMgtFindCDServers(names, protocols, search), 1);
    EXPECT_EQ(search, -1);
    EXPECT_EQ(names[1], "ALPHA");
    ASSERT_EQ(automation.calls.size(), 1u);
    EXPECT_EQ(automation.calls[0].first, "Find_NCP_CDServers_InTheNetwork");
}

// A Microsoft network with two domains, foreign machines, a server listed in
// both domains, and a NetWare branch that the walk must not enter.
class SmbWalkTest : public DiscoveryTest {
protected:
    // The tree is kept as a list of children for each parent name. The base class sets up the
    // fakes first, and the branches are added after that.
    void SetUp() override {
        DiscoveryTest::SetUp();
        net.children[""] = {Container(kDisplayNetwork, "Microsoft Windows Network", "Microsoft Windows Network"),
                             Container(kDisplayNetwork, "NetWare Network", "NetWare Services")};
        net.children["Microsoft Windows Network"] = {Container(kDisplayDomain, "SALES", "Microsoft Windows Network"),
                                                     Container(kDisplayDomain, "LAB", "Microsoft Windows Network")};
        // Only ALPHA belongs in the list. The others have a foreign description, a lower-case one
        // and an empty one.
        net.children["SALES"] = {Server("\\\\ALPHA", "Nimbrel v4.10 CD server"), Server("\\\\FILESRV", "File server"),
                                 Server("\\\\LOWER", "nimbrel v4.10"), Server("\\\\EMPTY", "")};
        // ALPHA appears again to show that it is listed once. The long name has 2 + 70 = 72 bytes,
        // which is over the limit of 64.
        net.children["LAB"] = {Server("\\\\ALPHA", "Nimbrel v4.10 CD server"),
                               Server("\\\\" + std::string(70, 'L'), "Nimbrel v4.02")};
        // The description would qualify, so entering this branch by mistake would also show up in
        // the saved list.
        net.children["NetWare Network"] = {Server("\\\\NWONLY", "Nimbrel v4.10", "NetWare Services")};
    }
};

TEST_F(SmbWalkTest, ListsNimbrelServersOnceCutTo64) {
    EXPECT_EQ(NetMgt_FindAll_SMB_CDServers_InTheNetwork(), 0);
    // "\\" + 62 letters: the record's text is cut at 64 bytes before the backslashes go.
    EXPECT_EQ(SavedList(kSectionSmbServers), (std::vector<std::string>{"ALPHA", std::string(62, 'L')}));
    for (const auto& o : net.opens) EXPECT_NE(o.parent, "NetWare Network");
    EXPECT_EQ(net.openEnums, 0) << "every enumeration is closed";
    ASSERT_FALSE(net.opens.empty());
    EXPECT_EQ(net.opens[0].scope, 2u);
    EXPECT_EQ(net.opens[1].usage, 2u);
    EXPECT_EQ(ui.StatusLines()[0], "Searching for network domains...");
    EXPECT_NE(std::find(ui.StatusLines().begin(), ui.StatusLines().end(), "Searching domain 'SALES'"),
              ui.StatusLines().end());
    EXPECT_NE(std::find(ui.StatusLines().begin(), ui.StatusLines().end(), "Found server 'ALPHA'"),
              ui.StatusLines().end());
    // Messages run after every entry, skipped or not: 2 + 2 + 4 + 2.
    EXPECT_EQ(ui.DoEventsCalls(), 10);
}

// The old list is longer than the new one, so an OLD3 left behind would show. ALPHA is still found
// although SALES fails, because LAB lists it too.
TEST_F(SmbWalkTest, OldListIsReplacedAndFailedBranchIsSkipped) {
    SaveList(kSectionSmbServers, {"OLD1", "OLD2", "OLD3"});
    net.failingParents.insert("SALES");
    NetMgt_FindAll_SMB_CDServers_InTheNetwork();
    EXPECT_EQ(SavedList(kSectionSmbServers), (std::vector<std::string>{"ALPHA", std::string(62, 'L')}));
}

// The first open uses scope 5 here, where the full walk above uses 2.
TEST_F(SmbWalkTest, NonNtWorkstationSearchesItsOwnContext) {
    IsWindowsNT = 0;
    NetMgt_FindAll_SMB_CDServers_InTheNetwork();
    EXPECT_EQ(net.opens[0].scope, 5u);
}

TEST_F(DiscoveryTest, NetworkThatCannotBeOpenedReportsTheFailedSearch) {
    net.failingParents.insert("");
    // The NetWare half runs through an object that does nothing, so the box can come only from the
    // failed Microsoft search.
    NetWareClientPresent = 0;
    automation.classes[kBinderyProgId] = [](const std::string&, std::vector<platform::AutomationValue>&) {
        return platform::AutomationValue{};
    };
    ui.QueueAnswer(kAnswerOk);
    std::int16_t search = -1;
    std::vector<std::string> names;
    std::vector<std::int16_t> protocols;
    EXPECT_EQ(NetMgtFindCDServers(names, protocols, search), 0);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Routine to find all SMB servers failed!");
    EXPECT_EQ(ui.Boxes()[0].style, 48);
}

// All leading backslashes go, so the first two calls with a name give the same entry. Repeats are
// compared with regard to case here, which keeps "beta" beside "BETA"; the later merge treats them
// as one server.
TEST_F(DiscoveryTest, AddCDServerToListStripsBackslashesAndIgnoresEmpty) {
    AddCDServerToList("");
    EXPECT_TRUE(ui.StatusLines().empty());
    AddCDServerToList("\\\\\\BETA");
    AddCDServerToList("BETA");
    AddCDServerToList("beta");
    EXPECT_EQ(SavedList(kSectionSmbServers), (std::vector<std::string>{"BETA", "beta"}));
}

// A null pointer gives an empty text. Otherwise the text ends at the first zero or after 64 bytes,
// whichever comes first.
TEST_F(DiscoveryTest, StringFieldInStructCutsAtZeroAnd64Bytes) {
    EXPECT_EQ(StringFieldInStruct(nullptr), "");
    EXPECT_EQ(StringFieldInStruct(""), "");
    const char withZero[] = "ABC\0DEF";
    EXPECT_EQ(StringFieldInStruct(withZero), "ABC");
    std::string longText(100, 'x');
    EXPECT_EQ(StringFieldInStruct(longText.c_str()), std::string(64, 'x'));
}

// ---- NetWare search ----

TEST_F(DiscoveryTest, NetWareScanWritesSortedNames) {
    NetWareClientPresent = -1;
    // The objects are out of order on purpose, because the saved list must come out sorted.
    nw.objects = {"GAMMA", "ALPHA_NW", "BETA"};
    NetMgt_FindAll_NCP_CDServers_InTheNetwork();
    EXPECT_EQ(SavedList(kSectionNcpServers), (std::vector<std::string>{"ALPHA_NW", "BETA", "GAMMA"}));
    // The code that ended the scan is kept, also when it is only the normal end.
    EXPECT_EQ(static_cast<std::uint16_t>(LastNetWareResult), 0x89FC);
    EXPECT_EQ(nw.log[1], "scan 7 * 48901 4294967295") << "object type 0xBF05, starting at -1";
    EXPECT_EQ(ui.StatusLines().front(), "Searching for NetWare servers ...");
    EXPECT_EQ(ui.StatusLines().back(), "");
}

TEST_F(DiscoveryTest, NetWareScanFailureKeepsNamesFound) {
    NetWareClientPresent = -1;
    nw.objects = {"ONE", "TWO"};
    // The scan ends with another code after both names. They are saved all the same, and the code
    // stays readable for the caller.
    nw.scanEnd = 0x8801;
    NetMgt_FindAll_NCP_CDServers_InTheNetwork();
    EXPECT_EQ(SavedList(kSectionNcpServers), (std::vector<std::string>{"ONE", "TWO"}));
    EXPECT_EQ(static_cast<std::uint16_t>(LastNetWareResult), 0x8801);
}

TEST_F(DiscoveryTest, NetWareScanThatNeverAdvancesEnds) {
    NetWareClientPresent = -1;
    nw.objects = {"ONE"};
    // The fake never moves on to a next object. The search must notice this and stop, with the
    // name saved once, or it would run forever.
    nw.scanRepeats = true;
    NetMgt_FindAll_NCP_CDServers_InTheNetwork();
    EXPECT_EQ(SavedList(kSectionNcpServers), (std::vector<std::string>{"ONE"}));
}

TEST_F(DiscoveryTest, NoDefaultNetWareConnectionWritesNothing) {
    NetWareClientPresent = -1;
    // Without a default connection there is nothing to scan from. The log then holds a single
    // library call, and the object ONE is never asked for.
    nw.defaultAnswer = 0x880F;
    nw.objects = {"ONE"};
    NetMgt_FindAll_NCP_CDServers_InTheNetwork();
    EXPECT_TRUE(SavedList(kSectionNcpServers).empty());
    EXPECT_EQ(nw.log.size(), 1u);
}

TEST_F(DiscoveryTest, WithoutLibraryTheBinderyObjectSearches) {
    NetWareClientPresent = 0;
    automation.classes[kBinderyProgId] = [](const std::string&, std::vector<platform::AutomationValue>& args) {
        // The object writes its finds into the settings file itself, and its first argument tells
        // it which file. The merge afterwards reads that same section.
        WriteSettingText(kSectionNcpServers, "Server1", "DELTA_NW", std::get<std::string>(args.at(0)));
        return platform::AutomationValue{};
    };
    // DELTA and DELTA_NW are one server, so the result is a single entry, under its NetWare name.
    SaveList(kSectionSmbServers, {"DELTA"});
    std::vector<std::string> names;
    std::vector<std::int16_t> protocols;
    std::int16_t search = -1;
    net.children[""] = {Server("\\\\DELTA", "Nimbrel v4.10")};
    EXPECT_EQ(NetMgtFindCDServers(names, protocols, search), 1);
    EXPECT_EQ(names[1], "DELTA_NW");
    EXPECT_EQ(std::get<std::string>(automation.calls.at(0).second.at(0)), dir.Path() + "/mavren.ini");
}

// No automation class is set up here. The failure must reach the caller as error 429 and not pass
// for a search that found no servers.
TEST_F(DiscoveryTest, MissingBinderyObjectRaises) {
    NetWareClientPresent = 0;
    try {
        NetMgt_FindAll_NCP_CDServers_InTheNetwork();
        FAIL() << "no error";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number(), 429);
    }
}

}  // namespace
}  // namespace nimbrel::testing
