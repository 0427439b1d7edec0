// Object-database replies: names kept with their zero in fixed entries,
// property values and set IDs, the supervisor check, and the bounds that
// keep an endless server from hanging a caller.
#include <gtest/gtest.h>

#include "netmgt/objects_names.h"
#include "netmgt/objects_properties.h"
#include "netmgt/objects_sets.h"
#include "netmgt/objects_trustees.h"
#include "tests/netmgt/netmgt_fixture.h"

namespace nimbrel::testing {
namespace {

// Built by count because the text literal "\0" would give an empty string; the names checked below
// hold this zero as a real character.
const std::string kZero(1, '\0');

// Pads a name with blanks to the 48 characters of a fixed entry. The name must not be longer than
// 48: the subtraction is unsigned and would wrap to a huge count.
std::string Entry48(const std::string& name) { return name + std::string(48 - name.size(), ' '); }

// The ID is given as bytes in the order they travel, low byte first. Bytes 00 02 at offset 6 are
// the type and read as 0x0200, which is 512, the group type expected below.
Bytes ScanReply(const std::string& id, std::uint32_t status, const std::string& name) {
    Bytes r = Rec(60, {{0, Hex(id)}, {6, Hex("00 02")}, {12, Ascii(name)}});
    PutU32(r, 8, status);
    return r;
}

using ObjectReplies = NetMgtTest;

TEST_F(ObjectReplies, ObjectNameKeepsItsZeroInA48CharacterEntry) {
    channel.QueueReply(0x0800, Rec(50, {{0, Hex("00 01")}, {2, Ascii("BOB")}}));
    // 48 bytes without a zero: no name at all.
    channel.QueueReply(0x0800, Rec(50, {{0, Hex("00 02")}, {2, Bytes(48, 'X')}}));
    ObjectId id = 5;
    std::string name;
    std::int16_t type = 0;
    EXPECT_EQ(NetMgtGetObjectName(server, id, name, type), 0);
    EXPECT_EQ(name, Entry48("BOB" + kZero));
    // The bytes 00 01 are read low byte first: 0x0100 is 256.
    EXPECT_EQ(type, 256);
    EXPECT_EQ(NetMgtGetObjectName(server, id, name, type), 0);
    EXPECT_EQ(name, Entry48(""));
    EXPECT_EQ(type, 512);
}

TEST_F(ObjectReplies, ScanObjectFoundAndEnded) {
    channel.QueueReply(0x0800, ScanReply("0D 0C 0B 0A", 0, "STAFF"));
    channel.QueueReply(0x0800, ScanReply("99 99 99 99", 0xFC, "IGNORED"));
    std::int16_t type = kObjectTypeGroup;
    // -1 asks for the start of the scan; after a hit the variable holds the found ID, from which
    // the next call goes on.
    ObjectId last = -1;
    std::string name;
    std::int16_t outType = 0;
    ASSERT_EQ(NetMgtScanObject(server, type, last, name, outType), 0);
    EXPECT_EQ(last, 0x0A0B0C0D);
    EXPECT_EQ(name, Entry48("STAFF" + kZero));
    EXPECT_EQ(outType, 512);
    // The end of the scan: last ID 0, name and type as they were.
    outType = 7;
    // The ending reply carries an ID of 99s and a name on purpose: with status 0xFC neither may
    // reach the caller.
    EXPECT_EQ(NetMgtScanObject(server, type, last, name, outType), 0xFC);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(name, Entry48("STAFF" + kZero));
    EXPECT_EQ(outType, 7);
}

TEST_F(ObjectReplies, ObjectIdComesFromTheResultAreaAndNeverStale) {
    channel.QueueReply(0x0800, Hex("78 56 34 12"));
    channel.QueueReply(0x0800, Bytes{});  // the server answered nothing
    ObjectId id = 0;
    EXPECT_EQ(NetMgtGetObjectID(server, "BOB", kObjectTypeUser, id), 0);
    EXPECT_EQ(id, 0x12345678);
    EXPECT_EQ(NetMgtGetObjectID(server, "BOB", kObjectTypeUser, id), 0);
    // The call still reports 0, so the ID is the sole sign that nothing came back; keeping
    // 0x12345678 from the call before would point at the wrong object.
    EXPECT_EQ(id, 0);
}

// Of the words tried, 2 and 3 set the more flag to -1 and 0, 1 and 4 leave it 0. The start values
// "old" and 9 show that both outputs are written even when the value is empty.
TEST_F(ObjectReplies, PropertyValueIsCutAtItsZeroAndTheSegmentWordGivesMore) {
    struct Case {
        const char* w;
        Bytes value;
        std::string text;
        std::int16_t more;
    };
    const std::vector<Case> cases = {
        {"00 00", Ascii("SYS:HOME\\JOE"), "SYS:HOME\\JOE", 0},
        {"01 00", Ascii("A"), "A", 0},
        {"02 00", Ascii("B"), "B", -1},
        {"03 00", Ascii("C"), "C", -1},
        {"04 00", Ascii("D"), "D", 0},
        {"00 00", Bytes(128, 'Z'), "", 0},  // no zero in the value: nothing to cut at
    };
    for (const Case& c : cases) {
        channel.QueueReply(0x0800, Rec(130, {{0, Hex(c.w)}, {2, c.value}}));
        std::int16_t segment = 1;
        std::string value = "old";
        std::int16_t more = 9;
        ASSERT_EQ(NetMgtReadPropertyValue(server, 1, "HOMEDIRPATH", segment, value, more), 0);
        EXPECT_EQ(value, c.text);
        EXPECT_EQ(more, c.more) << c.w;
    }
}

// After the two-byte segment word come 32 IDs of four bytes, ID i at offset 2 + 4 * i, so ID 31
// starts at 126 and ends the 130-byte reply. Unlike the word, they have their high byte first: 00
// 00 01 02 is 258.
TEST_F(ObjectReplies, SetIdsAreAssembledBigEndian) {
    channel.QueueReply(0x0800, Rec(130, {{0, Hex("02 00")},
                                         {2, Hex("00 00 01 02")},
                                         {6, Hex("80 00 00 01")},
                                         {126, Hex("12 34 56 78")}}));
    SetSegmentIds ids{};
    std::int16_t more = 0;
    ASSERT_EQ(NetMgtReadPropertyIDValues(server, 1, "GROUP_MEMBERS", 1, ids, more), 0);
    EXPECT_EQ(ids[0], 258);
    // The ID type is signed and this value has its top bit set, so it is compared as an unsigned
    // number.
    EXPECT_EQ(static_cast<std::uint32_t>(ids[1]), 0x80000001u);
    EXPECT_EQ(ids[2], 0);
    EXPECT_EQ(ids[31], 0x12345678);
    EXPECT_EQ(more, -1);
}

TEST_F(ObjectReplies, EffectiveRightsComeFromTheReplyWord) {
    channel.QueueReply(0x0800, Hex("FB 01"));
    std::int16_t rights = 0;
    ASSERT_EQ(NetMgtGetObjectEffectiveRights(server, 1, "CD1:DATA", rights), 0);
    EXPECT_EQ(rights, 0x01FB);
}

TEST_F(ObjectReplies, AReplyCutShortIsNoMembership) {
    // A zero-filled buffer would read as "member" and grant supervisor rights.
    channel.QueueReply(0x0800, Bytes{});
    // In a full reply the word 0 means member and gives -1, so an empty reply must not be taken
    // for that word.
    EXPECT_EQ(NetMgtIsObjectInSet(server, 1, "SECURITY_EQUALS", 2), 0);
}

// The first ten characters decide: SUPERVISOR_2 passes without a question to the server, while
// SUPERVISO is one short and the lower-case name differs.
TEST_F(ObjectReplies, SupervisorByNameComparesTenCharactersWithCase) {
    struct Case {
        const char* user;
        std::int16_t answer;
        bool asksServer;
    };
    for (const Case& c : {Case{"SUPERVISOR", -1, false}, Case{"SUPERVISOR_2", -1, false},
                          Case{"supervisor", 0, true}, Case{"SUPERVISO", 0, true}}) {
        SCOPED_TRACE(c.user);
        channel.ClearLog();
        if (c.asksServer) {
            // The replies must stand in the order of the questions: the user's ID, the ID of
            // SUPERVISOR, then the membership word, where 1 means no. Three writes and three reads
            // make the 6 transfers.
            channel.QueueReply(0x0800, Hex("11 00 00 00"));
            channel.QueueReply(0x0800, Hex("01 00 00 00"));
            channel.QueueReply(0x0800, Hex("01 00"));  // not security-equal
        }
        EXPECT_EQ(NetMgtGetIsSupervisorRights(server, c.user), c.answer);
        EXPECT_EQ(channel.Io().size(), c.asksServer ? 6u : 0u);
        // Nothing left in the queue proves that all three questions were asked.
        EXPECT_EQ(channel.PendingReplies(), 0u);
    }
}

TEST_F(ObjectReplies, EndlessSetSegmentsStopAtTheBoundAndAreLogged) {
    OpenLog();
    // Every segment says "more" and carries one member.
    channel.SetStandingReply(0x0800, Rec(130, {{0, Hex("03 00")}, {2, Hex("00 00 00 07")}}));
    std::vector<ObjectId> members;
    EXPECT_EQ(ReadSetPropertyMembers(server, 1, "GROUP_MEMBERS", members), 0);
    // One member comes with each segment, so 255 members show that the segments read before the
    // stop are kept, and the result stays 0.
    EXPECT_EQ(members.size(), 255u);
    EXPECT_EQ(channel.Reads().size(), 255u);
    EXPECT_EQ(members.front(), 7);
    EXPECT_NE(LogText().find("***** ERROR: Set property GROUP_MEMBERS still reports more segments after 255"),
              std::string::npos);
}

TEST_F(ObjectReplies, SetMembersFollowTheSegmentsAndSkipZeroIds) {
    // The first segment holds 5, a zero ID at offset 6, and 6 at offset 10, so reading must go on
    // past a zero ID. Its word 2 calls for another segment; the word 1 of the next one ends the
    // loop.
    channel.QueueReply(0x0800, Rec(130, {{0, Hex("02 00")}, {2, Hex("00 00 00 05")}, {10, Hex("00 00 00 06")}}));
    channel.QueueReply(0x0800, Rec(130, {{0, Hex("01 00")}, {2, Hex("00 00 01 00")}}));
    std::vector<ObjectId> members;
    EXPECT_EQ(ReadSetPropertyMembers(server, 1, "GROUP_MEMBERS", members), 0);
    EXPECT_EQ(members, (std::vector<ObjectId>{5, 6, 256}));
    const auto writes = channel.Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(GetU16(writes[0].bytes, 10), 1);  // segments asked for: 1, then 2
    EXPECT_EQ(GetU16(writes[1].bytes, 10), 2);
}

}  // namespace
}  // namespace nimbrel::testing
