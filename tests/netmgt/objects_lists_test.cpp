// The user and group lists built by scanning the object database: sorting,
// the kept zero character, home directories, the empty list, and the bound
// on a scan that never ends.
#include <gtest/gtest.h>

#include "common/trace.h"
#include "netmgt/objects_lists.h"
#include "tests/netmgt/netmgt_fixture.h"

namespace nimbrel::testing {
namespace {

// A literal "\0" would turn into an empty std::string, so the count-and-character constructor is
// needed to hold one zero. Expected names append it because these lists keep the zero that ends a
// name.
const std::string kZero(1, '\0');

// Builds the 60-byte reply to one scan step: object ID at 0, status at 8, name from 12. Rec leaves
// the rest zero, so a name shorter than 48 characters is followed by its ending zero, while one of
// exactly 48 fills the record and has none.
Bytes ScanReply(std::uint32_t id, std::uint32_t status, const std::string& name) {
    Bytes r = Rec(60, {{12, Ascii(name)}});
    PutU32(r, 0, id);
    PutU32(r, 8, status);
    return r;
}

class ObjectLists : public NetMgtTest {
protected:
    void TearDown() override {
        // The flag is global and outlives the fixture; left on, it would make a later user list
        // read home directories as well.
        UserListReadsHomeDirectories = false;
        NetMgtTest::TearDown();
    }
    // The server's objects in its own order, then the end of the scan.
    void QueueScan(const std::vector<std::pair<std::uint32_t, std::string>>& objects) {
        for (const auto& [id, name] : objects) channel.QueueReply(0x0800, ScanReply(id, 0, name));
        // Status 0xFC ends the scan, so a list of n objects takes n + 1 replies.
        channel.QueueReply(0x0800, ScanReply(0, 0xFC, ""));
    }
};

TEST_F(ObjectLists, ObjectListKeepsTheFailedScansEntryOutOfTheCount) {
    QueueScan({{0x10, "B"}, {0x20, "A"}});
    std::vector<std::string> names(1);
    std::vector<ObjectId> ids(1);
    std::int16_t count = -1;
    EXPECT_EQ(NetMgtGetObjectListByObjectType(server, kObjectTypeUser, names, ids, count), 0);
    EXPECT_EQ(count, 2);
    // Two objects leave three entries: the step that met the end leaves one too, with ID 0, and
    // the count passes over it. The order stays the server's, B before A.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "B" + kZero + std::string(46, ' '));
    EXPECT_EQ(ids, (std::vector<ObjectId>{0x10, 0x20, 0}));
}

TEST_F(ObjectLists, NoObjectsGiveCountZeroAndOneEntry) {
    QueueScan({});
    std::vector<std::string> names(1);
    std::vector<ObjectId> ids(1);
    // Starting at -1 shows that the zero below was written by the call.
    std::int16_t count = -1;
    NetMgtGetObjectListByObjectType(server, kObjectTypeGroup, names, ids, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names.size(), 1u);
    EXPECT_EQ(ids.size(), 1u);
}

TEST_F(ObjectLists, AdministratorsUserListIsSortedWithEachUsersHomeDirectory) {
    UserListReadsHomeDirectories = true;
    QueueScan({{3, "CAROL"}, {1, "ALICE"}, {2, "BOB"}});
    // Home directories are read in the sorted order: IDs 1, 2, 3.
    channel.QueueReply(0x0800, Rec(130, {{2, Ascii("SYS:HOME\\ALICE")}}));
    channel.QueueReply(0x0800, Rec(130, {}));
    channel.QueueReply(0x0800, Rec(130, {{2, Ascii("SYS:HOME\\CAROL")}}));
    NetMgt_GetUserList(server);
    ASSERT_EQ(UserCount, 3);
    // Users start at index 1, so three of them make four entries.
    ASSERT_EQ(UserList.size(), 4u);
    EXPECT_EQ(UserList[1].Name, "ALICE" + kZero);
    EXPECT_EQ(UserList[2].Name, "BOB" + kZero);
    EXPECT_EQ(UserList[3].Name, "CAROL" + kZero);
    // The path has 14 characters and is filled with blanks to 128. BOB's reply is all zeros, so
    // his entry is 128 blanks rather than an empty text.
    EXPECT_EQ(UserList[1].HomeDirectory, "SYS:HOME\\ALICE" + std::string(128 - 14, ' '));
    EXPECT_EQ(UserList[2].HomeDirectory, std::string(128, ' '));
    EXPECT_EQ(UserList[3].HomeDirectory.substr(0, 14), "SYS:HOME\\CAROL");

    std::vector<std::uint32_t> asked;
    for (const auto& w : channel.Writes()) {
        if (w.code == 0x4C00) {
            // In the property read record the object ID sits at 6 and the property name at 12;
            // HOMEDIRPATH has 11 characters, so it ends before byte 23.
            asked.push_back(GetU32(w.bytes, 6));
            EXPECT_EQ(Bytes(w.bytes.begin() + 12, w.bytes.begin() + 23), Ascii("HOMEDIRPATH"));
        }
    }
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(ObjectLists, ConsolesUserListReadsNoHomeDirectories) {
    QueueScan({{2, "BOB"}, {1, "ALICE"}});
    NetMgt_GetUserList(server);
    EXPECT_EQ(UserCount, 2);
    EXPECT_EQ(UserList[1].Name, "ALICE" + kZero);
    EXPECT_EQ(UserList[1].HomeDirectory, "");
    EXPECT_EQ(channel.Io().size(), 6u);  // three scans, nothing else
}

TEST_F(ObjectLists, EmptyUserListSaysSoOnce) {
    // Old entries and an old count are put in first, so the checks below prove that an empty scan
    // clears them.
    UserList.assign(3, UserListEntry{"OLD", ""});
    UserCount = 2;
    QueueScan({});
    ProgramIdentity quillon;
    quillon.exeName = "Quillon";
    SetProgramIdentity(quillon);
    ui.QueueAnswer(kAnswerOk);
    NetMgt_GetUserList(server);
    EXPECT_EQ(UserCount, 0);
    EXPECT_EQ(UserList.size(), 1u);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "No users were found in the users database on the server.");
    EXPECT_EQ(ui.Boxes()[0].style, 64);
    EXPECT_EQ(ui.Boxes()[0].title, "Quillon");
}

TEST_F(ObjectLists, GroupListIsSortedAndSaysNothingWhenEmpty) {
    QueueScan({{7, "STAFF"}, {8, "ADMINS"}});
    NetMgt_GetGroupList(server);
    ASSERT_EQ(GroupCount, 2);
    EXPECT_EQ(GroupList, (std::vector<std::string>{"", "ADMINS" + kZero, "STAFF" + kZero}));

    // The second scan runs over the globals the first one filled: the list must shrink from three
    // entries to one.
    QueueScan({});
    NetMgt_GetGroupList(server);
    EXPECT_EQ(GroupCount, 0);
    EXPECT_EQ(GroupList.size(), 1u);
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(ObjectLists, StringListIsSortedAndCutAtTheZero) {
    QueueScan({{1, "ZED"}, {2, "AMY"}, {3, std::string(48, 'N')}});  // the last has no zero
    std::vector<std::string> names;
    EXPECT_EQ(NetMgt_GetUserORGroupStrList(server, kObjectTypeUser, names), 3);
    // The name without a zero has no place to be cut and becomes an empty text, which sorts first;
    // it still counts, hence 3.
    EXPECT_EQ(names, (std::vector<std::string>{"", "AMY", "ZED"}));
}

TEST_F(ObjectLists, AScanThatNeverEndsStopsAtTheCountLimit) {
    OpenLog();
    SetLogFlag(0);  // keep the trace of 32767 scans out of the log
    channel.SetStandingReply(0x0800, ScanReply(9, 0, "LOOP"));
    std::vector<std::string> names(1);
    std::vector<ObjectId> ids(1);
    std::int16_t count = 0;
    NetMgtGetObjectListByObjectType(server, kObjectTypeUser, names, ids, count);
    EXPECT_EQ(count, 32767);
    // The count is a 16-bit number and 32767 is its largest value, so the scan must stop there
    // without asking once more.
    EXPECT_EQ(channel.Reads().size(), 32767u);
    // The error line must reach the log even though the flag is off.
    EXPECT_NE(LogText().find("***** ERROR: Object scan of type 256 stopped after 32767 objects"), std::string::npos);
}

}  // namespace
}  // namespace nimbrel::testing
