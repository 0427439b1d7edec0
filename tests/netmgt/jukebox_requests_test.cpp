// Jukebox requests: the exact records, transfers and results of every
// request, their not-open values and failed transfers, and the decoders of
// their replies.
#include <gtest/gtest.h>

#include "common/bytes.h"
#include "netmgt/jukebox_discs.h"
#include "netmgt/jukebox_info.h"
#include "netmgt/jukebox_scan.h"
#include "netmgt/jukebox_swaptest.h"
#include "tests/netmgt/family_cases.h"

namespace nimbrel::testing {
namespace {

using R = std::int64_t;

// A row gives label, call, queued replies, expected transfers, result, not-open value, trace entry
// and description. Numbers in the records are little-endian: "DE B7 00 00 01 00" is the code
// 0xB7DE followed by a 16-bit 1 at offset 4. Rec fills the bytes not given with zeros, so a
// 24-byte record also checks that its tail is zero. The not-open value is 0 or 66 depending on the
// request, so a new row must state the one its routine returns.
std::vector<RequestCase> JukeboxCases() {
    // Some results are narrowed to 16 bits and others are not. The count reply "02 00 01 00" is
    // 65538 and yields its low half 2, and 65535 turns into -1. The same kind of reply to the
    // dismount to a shelf, "05 00 01 00", stays 0x10005. An empty reply list does not mean that
    // nothing is read: the jukebox information row still fetches 296 bytes and expects 0.
    return {
        {"NumOfJukeboxesKeepsLow16Bits",
         [](std::int16_t s) -> R { return NetMgtGetNumOfJukeboxes(s); },
         {{0x2800, Hex("02 00 01 00")}},  // 65538
         {Sent(0xB7DE, Hex("DE B7 00 00 01 00")), Fetched(0x2800, 4)},
         2, 0, "NetMgtGetNumOfJukeboxes", "get number of jukeboxes"},
        {"NumOfJukeboxes65535ReadsAsMinusOne",
         [](std::int16_t s) -> R { return NetMgtGetNumOfJukeboxes(s); },
         {{0x2800, Hex("FF FF 00 00")}},
         {Sent(0xB7DE, Hex("DE B7 00 00 01 00")), Fetched(0x2800, 4)},
         -1, 0, "NetMgtGetNumOfJukeboxes", "get number of jukeboxes"},
        {"JukeboxInfo",
         [](std::int16_t s) -> R {
             // Only the transfers and the result matter in this row; the decoding of the record
             // has its own test below. The jukebox number 2 is a 32-bit value at offset 6.
             JukeboxRecord j;
             return NetMgtGetJukeboxInfo(s, 2, j);
         },
         {},
         {Sent(0xA3DE, Hex("DE A3 00 00 03 00 02 00 00 00")), Fetched(0x0800, 296)},
         0, 66, "NetMgtGetJukeboxInfo", "get jukebox information"},
        {"MountDiscWidensJukeboxWithSign",
         [](std::int16_t s) -> R { return NetMgtJBMountDisc(s, -2); },
         {{0x0800, Hex("05 00 01 00")}},  // narrowed: the low half
         {Sent(0xE800, Rec(24, {{0, Hex("00 E8 00 00 01 00 00 00 FE FF FF FF")}})), Fetched(0x0800, 4)},
         5, 0, "NetMgtJBMountDisc", "mount volume"},
        {"MountedVolumeIndexPutsJukeboxAtSix",
         [](std::int16_t s) -> R {
             // The jukebox number sits at offset 6 in an 18-byte record, while the mount and
             // dismount records sent to the same code hold it at offset 8 of 24 bytes. The result
             // is the second reply value, here 1, and the first one, 7, goes to the variable.
             std::int32_t volume = 0;
             return NetMgtGetJBMountedVolumeIndex(s, 3, volume);
         },
         {{0x0800, Hex("07 00 00 00 01 00 00 00")}},
         {Sent(0xE800, Rec(18, {{0, Hex("00 E8 00 00 02 00 03 00 00 00")}})), Fetched(0x0800, 8)},
         1, 0, "NetMgtGetJBMountedVolumeIndex", "mount volume"},
        {"DismountVolumeReadsNothing",
         [](std::int16_t s) -> R { return NetMgtJBDismountVolume(s, 1, 0x0102, 0x0304); },
         {},
         {Sent(0xE800, Rec(24, {{0, Hex("00 E8 00 00 03 00 00 00 01 00 00 00 02 01 00 00 04 03 00 00")}}))},
         0, 66, "NetMgtJBDismountVolume", "dismount volume"},
        {"ReplaceVolume",
         [](std::int16_t s) -> R { return NetMgtJBReplaceVolume(s, 2, 5, 9); },
         {{0x0800, Hex("0C 00 00 00")}},
         {Sent(0xE800, Rec(24, {{0, Hex("00 E8 00 00 04 00 00 00 02 00 00 00 05 00 00 00 09 00 00 00")}})),
          Fetched(0x0800, 4)},
         12, 66, "NetMgtJBReplaceVolume", "replace volume"},
        {"MountDiscFromShelf",
         [](std::int16_t s) -> R { return NetMgtJBMountDiscFromShelf(s, 1, 7, 2); },
         {{0x0800, Hex("03 00 01 00")}},
         {Sent(0xE800, Rec(24, {{0, Hex("00 E8 00 00 0A 00 00 00 01 00 00 00 07 00 00 00 02 00 00 00")}})),
          Fetched(0x0800, 12)},
         3, 66, "NetMgtJBMountDiscFromShelf", "mount disc from shelf"},
        {"DismountDiscToShelfKeeps32Bits",
         [](std::int16_t s) -> R { return NetMgtJBDismountDiscToShelf(s, 1, 2); },
         {{0x0800, Hex("05 00 01 00")}},
         {Sent(0xE800, Rec(24, {{0, Hex("00 E8 00 00 0B 00 00 00 01 00 00 00 02 00 00 00")}})),
          Fetched(0x0800, 12)},
         0x10005, 66, "NetMgtJBDismountDiscToShelf", "dismount disc to shelf"},
        {"ScanShelves",
         [](std::int16_t s) -> R { return NetMgtScanShelves(s, 2, 10, 170); },
         {{0x0800, Hex("04 00 00 00")}},
         {Sent(0xE400, Rec(20, {{0, Hex("00 E4 00 00 00 00 00 00 02 00 00 00 0A 00 AA 00")}})),
          Fetched(0x0800, 12)},
         4, 66, "NetMgtScanShelves", "scan shelves"},
        {"AbortScan",
         [](std::int16_t s) -> R {
             // Scan, status and abort are all written to 0xE400 and differ in the value at offset
             // 4: 0, 2 and 3. The abort leaves the shelf range at offset 16 bits wide each, bytes
             // 12 to 15, zero.
             std::int32_t jukebox = 3;
             return NetMgtAbortScan(s, jukebox);
         },
         {},
         {Sent(0xE400, Rec(20, {{0, Hex("00 E4 00 00 03 00 00 00 03 00 00 00")}})), Fetched(0x0800, 12)},
         0, 66, "NetMgtAbortScan", "abort scan"},
        {"CurrentScanStatus",
         [](std::int16_t s) -> R {
             // Unlike the other scan requests this one fetches from 0xEC00. The first 160 bytes
             // are shelf states and the result follows at offset 160, so "01 02 00 00" gives
             // 0x0201. The shelf range 1 to 160 is sent as two 16-bit numbers, "01 00 A0 00".
             ShelfStatusBytes shelves{};
             return NetMgtGetCurrentScanStatus(s, 2, 1, 160, shelves);
         },
         {{0xEC00, Rec(168, {{160, Hex("01 02 00 00")}})}},
         {Sent(0xE400, Rec(20, {{0, Hex("00 E4 00 00 02 00 00 00 02 00 00 00 01 00 A0 00")}})),
          Fetched(0xEC00, 168)},
         0x0201, 66, "NetMgtGetCurrentScanStatus", "get scan status"},
        {"SwapTestStart",
         [](std::int16_t s) -> R {
             // The swap test requests share the code 0xF800, with 0 for start, 1 for status and 2
             // for stop at offset 4. Start fetches 60 bytes because its reply also carries the
             // path; the other two fetch 20.
             std::string path;
             return NetMgtTestJBStart(s, 4, path);
         },
         {{0x0800, Hex("06 00 00 00")}},
         {Sent(0xF800, Rec(16, {{0, Hex("00 F8 00 00 00 00 00 00 04 00 00 00")}})), Fetched(0x0800, 60)},
         6, 66, "NetMgtTestJBStart", "start jukebox test"},
        {"SwapTestStatus",
         [](std::int16_t s) -> R {
             std::int32_t position = 0;
             std::int32_t second = 0;
             return NetMgtTestJBGetStatus(s, 4, position, second);
         },
         {},
         {Sent(0xF800, Rec(16, {{0, Hex("00 F8 00 00 01 00 00 00 04 00 00 00")}})), Fetched(0x0800, 20)},
         0, 66, "NetMgtTestJBGetStatus", "get status of jukebox test"},
        {"SwapTestStop",
         [](std::int16_t s) -> R { return NetMgtTestJBStop(s, 4); },
         {{0x0800, Hex("FF FF FF FF")}},
         {Sent(0xF800, Rec(16, {{0, Hex("00 F8 00 00 02 00 00 00 04 00 00 00")}})), Fetched(0x0800, 20)},
         -1, 66, "NetMgtTestJBStop", "stop jukebox test"},
    };
}

// The fixture supplies the open server and the channel, the parameter supplies the row, and each
// test body runs once per row with a fresh setup.
class JukeboxRecords : public NetMgtTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(JukeboxRecords, WritesAndReadsExactly) { CheckRecords(channel, server, GetParam()); }

TEST_P(JukeboxRecords, ClosedFileSendsNothing) {
    // The log has to be open before the call, or the missing trace line would prove nothing.
    OpenLog();
    CloseServer();
    CheckNotOpen(channel, server, GetParam(), [this] { return LogText(); });
}

TEST_P(JukeboxRecords, FailedTransferRaisesAndKeepsEntry) { CheckFailedTransfers(channel, server, GetParam()); }

// The label becomes part of the test name, which is why it must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Jukebox, JukeboxRecords, ::testing::ValuesIn(JukeboxCases()),
                         [](const auto& info) { return info.param.label; });

TEST(JukeboxRecord, DecodesEveryFieldAtItsOffset) {
    // The drive tables hold eight 16-bit entries each, so entry i lies at the table's start plus 2
    // * i. Drive 7's board is at 180 + 14 = 194, and the SCSI ids begin right behind it at 196.
    const Bytes reply = Rec(296, {{0, Hex("FF FF FF FF")},
                                  {8, Ascii("JB-6")},
                                  {24, Ascii("CHANGER 600X")},
                                  {40, Hex("04 00 F4 01")},          // 4 drives, 500 shelves
                                  {176, Hex("01 00 00 40")},         // serial changer, bit 1 set
                                  {180, Hex("01 00 02 00")},         // boards of drives 0 and 1
                                  {194, Hex("09 00")},               // board of drive 7
                                  {196, Hex("05 00 06 00")},         // SCSI ids
                                  {212, Hex("00 00 01 00")},         // LUNs
                                  {228, Hex("34 12 02 00 03 00")}});  // serial id, COM port, third
    const JukeboxRecord j = DecodeJukeboxRecord(reply);
    EXPECT_EQ(j.SerialCheck, -1);
    // Identification fields keep their full 16 bytes, zeros included; callers that want the plain
    // text cut it themselves.
    EXPECT_EQ(j.IdentificationA, std::string("JB-6") + std::string(12, '\0'));
    EXPECT_EQ(j.IdentificationB, std::string("CHANGER 600X") + std::string(4, '\0'));
    EXPECT_EQ(j.DriveCount, 4);
    EXPECT_EQ(j.ShelfCount, 500);
    EXPECT_EQ(static_cast<std::uint32_t>(j.ChangerKind), 0x40000001u);
    EXPECT_EQ(j.DriveTableA[0], 1);
    EXPECT_EQ(j.DriveTableA[1], 2);
    EXPECT_EQ(j.DriveTableA[7], 9);
    EXPECT_EQ(j.DriveTableB[1], 6);
    EXPECT_EQ(j.DriveTableC[1], 1);
    EXPECT_EQ(j.ChangerAddress[0], 0x1234);
    EXPECT_EQ(j.ChangerAddress[1], 2);
    EXPECT_EQ(j.ChangerAddress[2], 3);
    EXPECT_EQ(JukeboxDrivesInTable(j), 4u);
}

TEST_F(NetMgtTest, AbsurdDriveCountIsClampedToTheTablesAndLogged) {
    OpenLog();
    const JukeboxRecord j = DecodeJukeboxRecord(Rec(296, {{40, Hex("FF 7F")}}));
    // The record keeps the reported number, and only JukeboxDrivesInTable limits it to the 8 table
    // entries. Loops over the drive tables must therefore use that function and not DriveCount.
    EXPECT_EQ(j.DriveCount, 32767);
    EXPECT_EQ(JukeboxDrivesInTable(j), 8u);
    // "FF FF" is read as -1, and a negative count gives no drives.
    EXPECT_EQ(JukeboxDrivesInTable(DecodeJukeboxRecord(Rec(296, {{40, Hex("FF FF")}}))), 0u);
    EXPECT_NE(LogText().find("***** ERROR: Jukebox reports 32767 drives"), std::string::npos) << LogText();
}

TEST_F(NetMgtTest, ShortJukeboxReplyLeavesTheRestZero) {
    channel.QueueReply(0x0800, Hex("01 00 00 00"));
    JukeboxRecord j;
    // A stale value, to show that the request replaces the whole record even though only four
    // bytes arrive.
    j.DriveCount = 3;
    ASSERT_EQ(NetMgtGetJukeboxInfo(server, 1, j), 0);
    EXPECT_EQ(j.SerialCheck, 1);
    EXPECT_EQ(j.DriveCount, 0);
    EXPECT_EQ(j.IdentificationA, std::string(16, '\0'));
}

TEST(JukeboxTestPath, FirstColonBecomesBackslash) {
    struct Case {
        const char* wire;
        const char* path;
    };
    // Only the first colon is changed: "VOL:A:B" keeps its second one. A path without a colon
    // passes through as it is.
    for (const Case& c : {Case{"SYS:SWAP\\OUT.TXT", "SYS\\SWAP\\OUT.TXT"}, Case{"SYS\\OUT.TXT", "SYS\\OUT.TXT"},
                          Case{"VOL:A:B", "VOL\\A:B"}, Case{"", ""}}) {
        SCOPED_TRACE(c.wire);
        EXPECT_EQ(DecodeJukeboxTestPath(Rec(60, {{4, Ascii(c.wire)}})), c.path);
    }
    // 48 bytes with no zero: nothing to cut at, so no path.
    EXPECT_EQ(DecodeJukeboxTestPath(Rec(60, {{4, Bytes(48, 'A')}})), "");
}

TEST_F(NetMgtTest, SwapTestStartHandsBackThePath) {
    // The path starts at offset 4, behind the 32-bit result, which stays 0 here.
    channel.QueueReply(0x0800, Rec(60, {{4, Ascii("SYS:TEST\\SWAP.LOG")}}));
    std::string path = "old";
    EXPECT_EQ(NetMgtTestJBStart(server, 1, path), 0);
    EXPECT_EQ(path, "SYS\\TEST\\SWAP.LOG");
}

TEST_F(NetMgtTest, SwapTestStatusAddsOneToThePosition) {
    struct Case {
        Bytes reply;
        std::int32_t position;
        std::int32_t second;
    };
    // The position is at offset 4 and the second value at offset 8. A position of 0 becomes 1 and
    // 255 becomes 256, while the second value is passed on unchanged, negative numbers included.
    for (const Case& c : {Case{Rec(20, {{8, Hex("09 00 00 00")}}), 1, 9},
                          Case{Rec(20, {{4, Hex("FF 00 00 00 FE FF FF FF")}}), 256, -2}}) {
        channel.QueueReply(0x0800, c.reply);
        // -5 is expected in neither case, so an output left unwritten is noticed.
        std::int32_t position = -5;
        std::int32_t second = -5;
        EXPECT_EQ(NetMgtTestJBGetStatus(server, 1, position, second), 0);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(second, c.second);
    }
}

TEST_F(NetMgtTest, MountedVolumeIndexGivesTheVolumeAndWhetherMoreFollow) {
    // The volume is the full 32-bit value 0x0107, and the second value, 0, is the result.
    channel.QueueReply(0x0800, Hex("07 01 00 00 00 00 00 00"));
    std::int32_t volume = -1;
    EXPECT_EQ(NetMgtGetJBMountedVolumeIndex(server, 1, volume), 0);
    EXPECT_EQ(volume, 0x0107);
}

TEST_F(NetMgtTest, ScanStatusCopiesTheShelfBytes) {
    Bytes reply(168, 0);
    // The bytes run from 1 to 160, so a shifted or shortened copy shows at either end.
    for (std::size_t i = 0; i < 160; ++i) reply[i] = static_cast<std::uint8_t>(i + 1);
    // With the top bit set, the result must come back as a negative 32-bit number without being
    // narrowed.
    PutU32(reply, 160, 0x80000001u);
    channel.QueueReply(0xEC00, reply);
    ShelfStatusBytes shelves{};
    EXPECT_EQ(NetMgtGetCurrentScanStatus(server, 1, 1, 160, shelves), static_cast<std::int32_t>(0x80000001u));
    EXPECT_EQ(shelves[0], 1);
    EXPECT_EQ(shelves[159], 160);
}

}  // namespace
}  // namespace nimbrel::testing
