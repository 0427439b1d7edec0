// Names going to and coming back from the server: colon cutting, upper case,
// the read-back checks of rename and dismount, the page walk.
#include <gtest/gtest.h>

#include "common/texts.h"
#include "netmgt/connection_requests.h"
#include "netmgt/volume_requests.h"
#include "tests/netmgt/netmgt_fixture.h"

namespace nimbrel::testing {
namespace {

using VolumeCompositeTest = NetMgtTest;

// A reply at the result area carrying a volume name and flags.
Bytes NameReply(const std::string& name, std::uint16_t flags) {
    // The flags go low byte first, so 0x28 is stored as 28 00.
    return Rec(62, {{4, Bytes{static_cast<std::uint8_t>(flags), static_cast<std::uint8_t>(flags >> 8)}},
                    {8, Ascii(name)}});
}

// Copies one 32-byte name field out of a write. The iterators are not checked, so the write must
// hold at least offset + 32 bytes.
Bytes NameField(const Transfer& write, std::size_t offset) {
    return Bytes(write.bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 write.bytes.begin() + static_cast<std::ptrdiff_t>(offset + 32));
}

// The first colon ends the name unless it is the first character: "disc:old:x" becomes "disc" and
// goes out as "DISC:", while ":abc" stays whole and goes out as ":ABC:". An empty name gets no
// colon. Forty letters fill the 32-byte field and leave no room for the colon, but the caller's
// string keeps all forty.
TEST_F(VolumeCompositeTest, RenameCutsTheCallersNameAtTheColonAndSendsItUpperCase) {
    struct {
        std::string name, sent, after;
    } cases[] = {
        {"cdroms:", "CDROMS:", "cdroms"},
        {"disc:old:x", "DISC:", "disc"},
        {":", "::", ":"},
        {":abc", ":ABC:", ":abc"},
        {"", "", ""},
        {std::string(40, 'v'), std::string(32, 'V'), std::string(40, 'v')},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        channel.ClearLog();
        std::string name = c.name;
        EXPECT_EQ(NetMgtRenameVolume(server, 5, name), 50);
        EXPECT_EQ(name, c.after);
        // The whole field is compared, so stray bytes after the name would fail as well.
        EXPECT_EQ(NameField(channel.Writes().at(0), 10), Rec(32, {{0, Ascii(c.sent)}}));
    }
}

// Upper case follows the wire code page: accented CP1252 letters too; the
// trail bytes of CP932 characters are no letters ("ディ" holds 0x66, 'f').
TEST_F(VolumeCompositeTest, RenameUpperCasesInTheWireCodePage) {
    // The names are UTF-8 and the sent texts are code page bytes. Literals such as "\xDF" "E:" are
    // split because a hex escape takes in every hex digit that follows, and E is one.
    struct {
        int bank;
        std::string name, sent;
    } cases[] = {
        {0, "café:", "CAF\xC9:"},
        {0, "œuvre_ÿ", "\x8CUVRE_\x9F:"},
        {0, "straße", "STRA\xDF" "E:"},  // no capital sharp s in the code page
        {kJapaneseBankOffset, "ディスクa", "\x83\x66\x83\x42\x83\x58\x83\x4E" "A:"},
        {kJapaneseBankOffset, "ｶﾅb", "\xB6\xC5" "B:"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetTextBankOffsetForTests(c.bank);
        channel.ClearLog();
        std::string name = c.name;
        NetMgtRenameVolume(server, 5, name);
        EXPECT_EQ(NameField(channel.Writes().at(0), 10), Rec(32, {{0, Ascii(c.sent)}}));

        // The read-back check expects the same upper case back.
        std::string readBack = c.sent.substr(0, c.sent.size() - 1), back;
        // The name comes back without the colon that the rename added, so the reply leaves off the
        // last character of the sent text.
        channel.QueueReply(0x0800, NameReply(readBack, 0));
        // The first rename may have cut the string, as it does with "café:", so the second call
        // starts again from the full name.
        name = c.name;
        EXPECT_EQ(NetMgt_VolumeRenameAndCheck(server, 5, name, back), 0);
    }
    // The last case leaves the Japanese bank set. Offset 0 is put back so that later conversions
    // do not use it.
    SetTextBankOffsetForTests(0);
}

// The two name fields lie side by side, the old name at 6 and the new one at 6 + 32 = 38. An empty
// new name is still sent, as 32 zero bytes.
TEST_F(VolumeCompositeTest, RenameDismountedCutsBothNamesAndSkipsAnEmptyOldName) {
    std::string oldName = "old:", newName = "";
    EXPECT_EQ(NetMgtRenameDismountedVolume(server, oldName, newName), 70);
    EXPECT_EQ(oldName, "old");
    EXPECT_EQ(NameField(channel.Writes().at(0), 6), Rec(32, {{0, Ascii("OLD:")}}));
    EXPECT_EQ(NameField(channel.Writes().at(0), 38), Bytes(32, 0));

    channel.ClearLog();
    // The new name is filled in here, which shows that the empty old name alone stops the request.
    // The result is then 0 instead of 70.
    std::string empty, other = "x:";
    EXPECT_EQ(NetMgtRenameDismountedVolume(server, empty, other), 0);
    EXPECT_TRUE(channel.Io().empty());
}

// Only the first colon decides. In ":DISC:1" it is the first character, so the name comes back
// whole and the later colon does not cut it either.
TEST_F(VolumeCompositeTest, VolumeNameIsCutAtAColonFromTheSecondCharacter) {
    struct {
        std::string stored, returned;
    } cases[] = {{"DISC:1", "DISC"}, {"DISC", "DISC"}, {":DISC:1", ":DISC:1"}, {"D:", "D"}, {"", ""}};
    for (auto& c : cases) {
        channel.QueueReply(0x0800, NameReply(c.stored, 0));
        EXPECT_EQ(NetMgt_GetVolumeName(server, 5), c.returned) << c.stored;
    }
    // A name field filled to the last byte has no zero: nothing is returned.
    channel.QueueReply(0x0800, Rec(62, {{8, Bytes(32, 'Z')}}));
    EXPECT_EQ(NetMgt_GetVolumeName(server, 5), "");
}

// r becomes -1 when 0x08 is set and 0 otherwise. t comes out as -1 only in the row with 0x20
// alone; with 0x08 or with no flag a -1 turns into 0.
TEST_F(VolumeCompositeTest, VolumeNameFlags) {
    struct {
        std::uint16_t flags;
        std::int16_t tBefore, r, tAfter;
    } cases[] = {{0x08, -1, -1, 0}, {0x20, -1, 0, -1}, {0x28, 0, -1, 0}, {0x00, -1, 0, 0}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.flags);
        channel.QueueReply(0x0800, NameReply("V", c.flags));
        // r starts at 5, a value no case expects, so an output left unwritten would fail.
        std::int16_t r = 5, t = c.tBefore;
        NetMgt_GetVolumeName(server, 5, &r, &t);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(t, c.tAfter);
    }
}

// A given name must match the answer exactly in its upper-case form. An empty name has nothing to
// compare, so the flags decide: "MUSIC" passes with 0x00 and gives 100 with 0x08.
TEST_F(VolumeCompositeTest, RenameAndCheckComparesTheNameReadBack) {
    struct {
        std::string newName, readBack;
        std::uint16_t flags;
        std::int16_t result;
    } cases[] = {
        {"music:", "MUSIC", 0, 0},
        {"music", "OTHER", 0, 100},
        {"music", "music", 0, 100},  // the server upper-cases; a lower-case answer did not rename
        {"", "MUSIC", 0x00, 0},
        {"", "MUSIC", 0x08, 100},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.newName + "/" + c.readBack);
        channel.QueueReply(0x0800, NameReply(c.readBack, c.flags));
        // "stale" shows that the name read back is stored in every case, also when the result is
        // 100.
        std::string name = c.newName, back = "stale";
        EXPECT_EQ(NetMgt_VolumeRenameAndCheck(server, 5, name, back), c.result);
        EXPECT_EQ(back, c.readBack);
    }
}

// The result is 100 only when three things meet: a name is still read back, 0x20 is set and the
// flag came in as -1. Without 0x20 the flag is cleared to 0 and the call succeeds, although the
// name is still there.
TEST_F(VolumeCompositeTest, DismountChecksTheNameAndTheMirrorplexFlag) {
    struct {
        std::string readBack;
        std::uint16_t flags;
        std::int16_t flagIn, result, flagOut;
    } cases[] = {
        {"", 0x20, -1, 0, -1},      // gone
        {"CD1", 0x20, -1, 100, -1},  // still there, held in the Mirrorplex
        {"CD1", 0x00, -1, 0, 0},
        {"CD1", 0x20, 0, 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.readBack + "/" + std::to_string(c.flags) + "/" + std::to_string(c.flagIn));
        channel.QueueReply(0x0800, NameReply(c.readBack, c.flags));
        std::int16_t flag = c.flagIn;
        EXPECT_EQ(NetMgtDismountVolume(server, 5, 0, flag), c.result);
        EXPECT_EQ(flag, c.flagOut);
    }
}

TEST_F(VolumeCompositeTest, MessageIsCutToEightyBytesWithoutZero) {
    std::int16_t conn = 2;
    NetMgtSendMessage(server, conn, std::string(100, 'm'));
    // The write is 98 bytes long: 10 before the text, 80 of text and 8 zero bytes. A full text
    // therefore has no zero inside its own field.
    const Transfer w = channel.Writes().at(0);
    EXPECT_EQ(Bytes(w.bytes.begin() + 10, w.bytes.begin() + 90), Bytes(80, 'm'));
    EXPECT_EQ(Bytes(w.bytes.begin() + 90, w.bytes.end()), Bytes(8, 0));
}

// The walk that callers make: first volume 0, then MoreFlag while above 0.
TEST_F(VolumeCompositeTest, PageWalkFollowsMoreFlag) {
    // A page holds eight records of 62 bytes, so the flag follows at 8 * 62 = 496. The bytes 09 00
    // are low byte first and mean 9.
    channel.QueueReply(0x1000, Rec(498, {{8, Ascii("A")}, {496, Hex("09 00")}}));
    // This page sets no flag at 496, which ends the walk after it.
    channel.QueueReply(0x1000, Rec(498, {{8, Ascii("B")}, {62 + 8, Ascii("C")}, {124 + 8, Ascii("D")}}));
    int volumes = 0, pages = 0;
    std::int16_t first = 0;
    do {
        VolumeListPage p;
        NetMgtGetVolumesInfo(server, first, p);
        ++pages;
        // Unused records are part of the page too, so they are left out of the count: one volume
        // on the first page and three on the second.
        for (const auto& v : p.Volumes) volumes += IsEmptySlot(v) ? 0 : 1;
        first = p.MoreFlag;
    } while (first > 0);
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(volumes, 4);
    // The 9 from the first page comes back as 09 00 at byte 6, the first volume of the second
    // request.
    EXPECT_EQ(channel.Writes().at(1).bytes, Hex("DE A3 00 00 01 00 09 00 00 00"));
}

}  // namespace
}  // namespace nimbrel::testing
