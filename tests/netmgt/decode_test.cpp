// Reply layouts of the server, connection, volume and Mirrorplex requests,
// each pinned on literal bytes at its offsets.
#include <gtest/gtest.h>

#include "common/texts.h"
#include "netmgt/connection_requests.h"
#include "netmgt/mirror_requests.h"
#include "netmgt/request.h"
#include "netmgt/server_requests.h"
#include "netmgt/server_table.h"
#include "netmgt/volume_requests.h"
#include "tests/netmgt/netmgt_fixture.h"

namespace nimbrel::testing {
namespace {

using DecodeTest = NetMgtTest;

// Builds the 194-byte reply with a version the caller gives as two hex bytes, low byte first: "04
// 10" is 0x1004, which is 4100. The other fields stay the same, so tests that vary the version
// show what the version alone decides.
Bytes ServerInfoReply(const char* version) {
    return Rec(194, {{0, Ascii("ALPHA")},
                     {48, Ascii("0000ABCD:00001B2C3D4E")},
                     {80, Ascii("127.0.0.5")},
                     {112, Hex("05 00")},
                     {114, Hex(version)},
                     {116, Hex("01 02")},
                     {118, Hex("13 00")},
                     {120, Hex("40 00")},
                     {122, Hex("FA 00")},
                     {124, Hex("03 00")},
                     {126, Hex("0C 00")},
                     {128, Ascii("rsv2")},
                     {170, Hex("78 56 34 12")},
                     {174, Hex("00 00 00 04")},
                     {178, Hex("10 00 00 00")},
                     {182, Hex("08 00 00 00")},
                     {186, Hex("01 00 00 00")},
                     {190, Hex("FF FF FF FF")}});
}

TEST_F(DecodeTest, ServerInformationFieldsAtTheirOffsets) {
    // Version 4100 makes the call send a second request, 0x3800, for the names and addresses, so a
    // reply must be queued for both codes.
    channel.QueueReply(0x0400, ServerInfoReply("04 10"));  // 4100
    channel.QueueReply(0x3800, Rec(400, {{0, Ascii("ALPHA_NW")},
                                         {48, Ascii("ALPHA")},
                                         {96, Ascii("WORKGROUP")},
                                         {144, Ascii("255.0.0.0")},
                                         {160, Ascii("127.0.0.1")},
                                         {176, Ascii("NWSEC")},
                                         {224, Ascii("MSSEC")}}));
    // The result is -1 here, where a table record is filled too; with server index 0 the same call
    // gives 0.
    EXPECT_EQ(NetMgtGetServerInfo(server, ServerStructure[1].ProtocolHandle), -1);
    const ServerInformation& s = LastServerInformation;
    EXPECT_EQ(s.Name, "ALPHA");
    EXPECT_EQ(s.IPXAddress, "0000ABCD:00001B2C3D4E");
    EXPECT_EQ(s.TCPIPAddress, "127.0.0.5");
    EXPECT_EQ(s.Features, 5);
    EXPECT_EQ(s.Version, 4100);
    EXPECT_EQ(s.Reserved1, 0x0201);
    EXPECT_EQ(s.Protocols, 0x13);
    EXPECT_EQ(s.MaxVolumes, 64);
    EXPECT_EQ(s.MaxUsers, 250);
    EXPECT_EQ(s.ConnectedUsers, 3);
    EXPECT_EQ(s.MountedVolumes, 12);
    // The length 10 is passed because a plain literal would end at the first zero. The reserved
    // texts keep their full width, zeros included, while Name above is cut at its first zero.
    EXPECT_EQ(s.Reserved2, std::string("rsv2\0\0\0\0\0\0", 10));
    EXPECT_EQ(s.Reserved3, std::string(32, '\0'));
    EXPECT_EQ(s.UpTime, 0x12345678);
    EXPECT_EQ(s.CacheSize, 0x04000000);
    EXPECT_EQ(s.CacheReads, 16);
    EXPECT_EQ(s.CacheHits, 8);
    EXPECT_EQ(s.Reserved4, 1);
    // Four FF bytes come out as -1, so the 32-bit fields are signed.
    EXPECT_EQ(s.Reserved5, -1);
    EXPECT_EQ(s.NetWareName, "ALPHA_NW");
    EXPECT_EQ(s.MicrosoftName, "ALPHA");
    EXPECT_EQ(s.Domain, "WORKGROUP");
    EXPECT_EQ(s.Mask, "255.0.0.0");
    EXPECT_EQ(s.Router, "127.0.0.1");
    EXPECT_EQ(s.NetWareSecurityServer, "NWSEC");
    EXPECT_EQ(s.MicrosoftSecurityServer, "MSSEC");
    // Besides LastServerInformation, the call copies two values into the server's table record:
    // the protocols (13 00 at offset 118) and the volume limit (40 00 at offset 120, which is 64).
    EXPECT_EQ(ServerStructure[1].ProtocolFlags, 0x13);
    EXPECT_EQ(ServerStructure[1].MaxVolumesCopy, 64);
}

// The reply holds 05 00 at offset 112 in both halves. At version 4040 (0x0FC8) the decoder ignores
// those bytes and gives 0; at 4041 (0x0FC9) it takes them. Both versions lie below 4100, so no
// 0x3800 reply is queued.
TEST_F(DecodeTest, FeaturesOnlyFromVersion4041) {
    channel.QueueReply(0x0400, ServerInfoReply("C8 0F"));  // 4040
    NetMgtGetServerInfo(server, ServerStructure[1].ProtocolHandle);
    EXPECT_EQ(LastServerInformation.Features, 0);
    channel.QueueReply(0x0400, ServerInfoReply("C9 0F"));  // 4041
    NetMgtGetServerInfo(server, ServerStructure[1].ProtocolHandle);
    EXPECT_EQ(LastServerInformation.Features, 5);
}

// LastServerInformation outlives the call, and the fields of the second request are not cleared
// when that request is skipped. After a call to an older server, Domain and its neighbours may
// therefore still describe the server asked before.
TEST_F(DecodeTest, Version4099GetsOnlyTheFirstReadAndKeepsTheOtherFields) {
    // The record is global, so it is emptied first; otherwise NetWareName could hold a value from
    // an earlier call and the last check would mean nothing.
    LastServerInformation = ServerInformation{};
    LastServerInformation.Domain = "EARLIER";
    channel.QueueReply(0x0400, ServerInfoReply("03 10"));  // 4099
    NetMgtGetServerInfo(server, ServerStructure[1].ProtocolHandle);
    EXPECT_EQ(channel.Reads().size(), 1u);
    EXPECT_EQ(LastServerInformation.Domain, "EARLIER");
    EXPECT_EQ(LastServerInformation.NetWareName, "");
}

// Index 0 with a valid handle still performs the request and fills the global record. The 99 is a
// marker: the reply carries 0x13 (19) for the protocols, so a stray write to table record 1 would
// show.
TEST_F(DecodeTest, ServerIndexZeroFillsTheRecordButNoTableRecord) {
    channel.QueueReply(0x0400, ServerInfoReply("C9 0F"));
    ServerStructure[1].ProtocolFlags = 99;
    EXPECT_EQ(NetMgtGetServerInfo(0, ServerStructure[1].ProtocolHandle), 0);
    EXPECT_EQ(LastServerInformation.Name, "ALPHA");
    EXPECT_EQ(ServerStructure[1].ProtocolFlags, 99);
}

TEST_F(DecodeTest, TextWithoutZeroIsEmptyWhenCutAndWholeWhenNot) {
    Bytes reply = ServerInfoReply("04 10");
    // Fills the 48 bytes of Name up to where the IPX address begins at 48, leaving no zero inside
    // the field. A field that is cut at its zero then reads as empty, not as 48 letters.
    for (int i = 0; i < 48; ++i) reply[i] = 'N';
    channel.QueueReply(0x0400, reply);
    channel.QueueReply(0x3800, Bytes(400, 'M'));
    NetMgtGetServerInfo(server, ServerStructure[1].ProtocolHandle);
    EXPECT_EQ(LastServerInformation.Name, "");
    EXPECT_EQ(LastServerInformation.Domain, "");

    // The connection record keeps its texts whole: the user name takes bytes 10 to 57 and the
    // address bytes 58 to 89. Seven 16-bit values follow from 90, low byte first (CE 07 is 0x07CE,
    // 1998), then 32 bits of data at 104.
    Bytes conn = Rec(116, {{0, Hex("07 00 00 00 01 00 02 00 01 00")},
                           {10, Bytes(48, 'U')},
                           {58, Ascii("127.0.0.9")},
                           {90, Hex("00 00 1E 00 2D 00 0C 00 1F 00 0C 00 CE 07")},
                           {104, Hex("EF BE AD DE")}});
    channel.QueueReply(0x0C00, conn);
    ConnectionRecord r;
    NetMgtGetConnectionInfo(server, 7, r);
    EXPECT_EQ(r.ConnectionNumber, 7);
    EXPECT_EQ(r.ConnectionFlags, 1);
    EXPECT_EQ(r.ConnectionStatus, 2);
    EXPECT_EQ(r.ConnectionType, 1);
    EXPECT_EQ(r.UserName, std::string(48, 'U'));
    // Nine characters and 23 zeros make up the field's 32 bytes, so callers that show or compare
    // the address must deal with the trailing zeros.
    EXPECT_EQ(r.NetworkAddress, "127.0.0.9" + std::string(23, '\0'));
    EXPECT_EQ(r.LoginTime, (std::array<std::int16_t, 7>{0, 30, 45, 12, 31, 12, 1998}));
    EXPECT_EQ(r.ConnectionData, static_cast<std::int32_t>(0xDEADBEEF));
}

// The reply is 118 bytes long and its last ten are FF. ConnectionData ends at byte 107, right
// before them, so a read at a later offset would pick up FF and miss the expected 2.
TEST_F(DecodeTest, VolumeUsersInfoFillsTheConnectionRecordFromTheFirst108Bytes) {
    channel.QueueReply(0x2C00, Rec(118, {{0, Hex("03 00 00 00")}, {10, Ascii("GUEST")}, {104, Hex("02 00 00 00")},
                                         {108, Hex("FF FF FF FF FF FF FF FF FF FF")}}));
    ConnectionRecord r;
    EXPECT_EQ(NetMgtGetVolumeUsersInfo(server, 5, 1, r), 0);
    EXPECT_EQ(r.ConnectionNumber, 3);
    // UserName keeps its padding, so the comparison takes five letters and the first zero instead
    // of the bare name.
    EXPECT_EQ(r.UserName.substr(0, 6), std::string("GUEST\0", 6));
    EXPECT_EQ(r.ConnectionData, 2);
}

// Builds one 62-byte volume record, used alone and as a slot of the volume page. The name starts
// at 8, the volume number is two bytes at 40 with the low byte first, and the remaining numbers
// run from 42 to the end.
Bytes VolumeBytes(const std::string& name, const char* number) {
    return Rec(62, {{0, Hex("12 00 AA 00 28 00 02 00")},
                    {8, Ascii(name)},
                    {40, Hex(number)},
                    {42, Hex("03 00 44 33 22 11 01 00 07 00 02 00 9C FF 06 00 01 02 03 04")}});
}

TEST_F(DecodeTest, VolumeRecordFieldsAtTheirOffsets) {
    channel.QueueReply(0x1000, VolumeBytes("CDROM1", "05 00"));
    VolumeRecord v;
    NetMgtGetVolumeInfo(server, 5, v);
    EXPECT_EQ(v.DeviceType, 18);
    EXPECT_EQ(v.Reserved2, 0xAA);
    EXPECT_EQ(v.VolumeFlags, 0x28);
    EXPECT_EQ(v.DriveRole, 2);
    EXPECT_EQ(VolumeNameText(v), "CDROM1");
    EXPECT_EQ(v.VolumeNumber, 5);
    EXPECT_EQ(v.MasterUnit, 3);
    EXPECT_EQ(v.Reserved44, 0x11223344);
    EXPECT_EQ(v.JukeboxIndex, 1);
    EXPECT_EQ(v.Shelf, 7);
    EXPECT_EQ(v.VolumeAux, 2);
    // 9C FF is 0xFF9C, which as a signed 16-bit value is -100; an unsigned read would give 65436.
    EXPECT_EQ(v.CopyProgress, -100);
    EXPECT_EQ(v.Unit, 6);
    EXPECT_EQ(v.Reserved58, 0x04030201);
}

TEST_F(DecodeTest, VolumePageHoldsEightRecordsAndMoreFlag) {
    // The log has to be open before the call, since the last check looks for the line the call
    // writes to it.
    OpenLog();
    // Eight slots of 62 bytes take 496 bytes, and the 16-bit MoreFlag follows at 496, giving 498.
    Bytes page(498, 0);
    for (int i = 0; i < 3; ++i) {
        Bytes v = VolumeBytes("VOL" + std::to_string(i), "00 00");
        // Numbers the volumes 1, 2 and 3 by setting the low byte of the number field. Slots 3 to 7
        // stay zero, which is what IsEmptySlot recognises as no volume.
        v[40] = static_cast<std::uint8_t>(i + 1);
        std::copy(v.begin(), v.end(), page.begin() + 62 * i);
    }
    page[496] = 9;
    channel.QueueReply(0x1000, page);
    VolumeListPage p;
    NetMgtGetVolumesInfo(server, 0, p);
    EXPECT_EQ(VolumeNameText(p.Volumes[2]), "VOL2");
    EXPECT_EQ(p.Volumes[2].VolumeNumber, 3);
    EXPECT_EQ(p.Volumes[2].Unit, 6);
    EXPECT_TRUE(IsEmptySlot(p.Volumes[3]));
    EXPECT_EQ(p.MoreFlag, 9);
    EXPECT_NE(LogText().find("NetWFunc / NetMgtGetVolumesInfo, FirstVolumeNumber=0\r\n Returned: MoreFlag=9\r\n"),
              std::string::npos);
}

// This reply has its own layout. A 16-bit result comes first and is returned, so the name starts
// at 10 and the number at 42, two bytes later than in the 62-byte record. The unit follows
// directly at 44, where that record has its master unit.
TEST_F(DecodeTest, VolumeListByUserMovesFieldsIntoTheVolumeRecord) {
    channel.QueueReply(0x3000, Rec(64, {{0, Hex("01 00 02 00 BB 00 20 00 01 00")},
                                        {10, Ascii("USERVOL")},
                                        {42, Hex("0B 00 04 00 01 02 03 04 02 00 05 00 01 00")}}));
    VolumeRecord v;
    // A marker that shows the call fills the caller's record field by field and leaves a field it
    // has no value for as it was. Callers that reuse a record keep the old MasterUnit.
    v.MasterUnit = 77;
    std::int32_t conn = 4;
    EXPECT_EQ(NetMgtGetVolumeListByUser(server, conn, v), 1);
    EXPECT_EQ(v.DeviceType, 2);
    EXPECT_EQ(v.Reserved2, 0xBB);
    EXPECT_EQ(v.VolumeFlags, 0x20);
    EXPECT_EQ(v.DriveRole, 1);
    EXPECT_EQ(VolumeNameText(v), "USERVOL");
    EXPECT_EQ(v.VolumeNumber, 11);
    EXPECT_EQ(v.Unit, 4);
    EXPECT_EQ(v.Reserved44, 0x04030201);
    EXPECT_EQ(v.JukeboxIndex, 2);
    EXPECT_EQ(v.Shelf, 5);
    EXPECT_EQ(v.VolumeAux, 1);
    EXPECT_EQ(v.MasterUnit, 77);  // not in this reply
}

TEST_F(DecodeTest, SmallRepliesOfTheVolumeFamily) {
    OpenLog();
    channel.QueueReply(0x2400, Hex("07 00 01 00 00 00 00 00"));  // 0x00010007 narrowed to 16 bits
    EXPECT_EQ(NetMgtGetCurrentNumberOFVolumes(server), 7);
    EXPECT_NE(LogText().find("Returned: VolumeCount=7"), std::string::npos);

    channel.QueueReply(0x2800, Hex("0C 00 00 00"));
    EXPECT_EQ(NetMgtGetVolumeUsersNo(server, 5), 12);

    // Request 0x1000 also brings the single volume record and the volume page in the tests above;
    // here its reply is a 256-byte path, cut at the first zero.
    channel.QueueReply(0x1000, Rec(256, {{0, Ascii("SYS:\\CDROM\\DISC1")}}));
    EXPECT_EQ(NetMgtGetVolumePath(server, 5), "SYS:\\CDROM\\DISC1");

    // The leading 16-bit value is returned, the name starts at 2, and the rights are two bytes at
    // 56, low byte first: FF 01 is 0x01FF.
    channel.QueueReply(0x3400, Rec(65, {{0, Hex("01 00")}, {2, Ascii("ADMIN")}, {56, Hex("FF 01")}}));
    std::string name;
    std::int16_t rights = 0;
    EXPECT_EQ(NetMgtGetVolumeTrustees(server, "SYS", 1, name, rights), 1);
    EXPECT_EQ(name, "ADMIN");
    EXPECT_EQ(rights, 0x01FF);
}

TEST_F(DecodeTest, MirrorplexReplies) {
    // The result is a signed 16-bit value at offset 10: FE FF is 0xFFFE, which is -2.
    channel.QueueReply(0xDBDE, Rec(20, {{10, Hex("FE FF")}}));
    EXPECT_EQ(NetMgtMirrorVolume(server, 5, kMirrorStart), -2);

    // 1000 total and 250 free clusters of 8 sectors of 512 bytes.
    channel.QueueReply(0xDFDE, Rec(27, {{6, Hex("03 00 00 00 45 08 00 00 00 00 02 00 00 FA 00 00 00 E8 03 00 00")}}));
    std::int32_t drive = 0;
    std::uint8_t letter = 0;
    ByteCount total = 0, free = 0;
    EXPECT_EQ(NetMgtGetMirrorDrivesLetter(server, drive, letter, total, free), 0);
    EXPECT_EQ(drive, 3);
    EXPECT_EQ(letter, 'E');
    // 1000 clusters * 8 sectors * 512 bytes = 4096000, and 250 * 8 * 512 = 1024000 free. In the
    // reply the free clusters (offset 19) come before the total (offset 23), the reverse of the
    // argument order.
    EXPECT_EQ(total, 4096000u);
    EXPECT_EQ(free, 1024000u);

    // A disk past 4 GB keeps its size: 2^20 clusters of 64 sectors of 512 bytes.
    channel.QueueReply(0xDFDE, Rec(27, {{11, Hex("40 00 00 00 00 02 00 00 00 00 00 00 00 00 10 00")}}));
    NetMgtGetMirrorDrivesLetter(server, drive, letter, total, free);
    // 2^20 * 2^6 * 2^9 = 2^35. Multiplied in 32 bits this would wrap to exactly 0, so the product
    // must be formed in the wide type.
    EXPECT_EQ(total, ByteCount{34359738368u});
    EXPECT_EQ(free, ByteCount{0});
}

// Sizes around and far past the 32-bit edge, from the reply's bytes to the
// texts a window and the command line show.
TEST(MirrorDriveSize, DecodedWholeAndShownInHumanUnits) {
    // Expected sizes are texts because the largest product, (2^32 - 1)^3, needs 96 bits and fits
    // no 64-bit integer. The human form rounds: 4294967295 bytes show as 4.0 GiB, and 16384000000
    // / 2^30 = 15.26 shows as 15.3 GiB.
    struct Case {
        const char* what;
        std::uint32_t clusters, sectorsPerCluster, bytesPerSector;
        const char* digits;
        const char* grouped;
        const char* human;
        const char* freeDigits;  // of half the clusters
    } cases[] = {
        {"empty", 0, 8, 512, "0", "0", "0 B", "0"},
        {"4 GiB - 1", 0xFFFFFFFF, 1, 1, "4294967295", "4,294,967,295", "4.0 GiB", "2147483647"},
        {"4 GiB", 1048576, 8, 512, "4294967296", "4,294,967,296", "4.0 GiB", "2147483648"},
        {"16 GB drive", 4000000, 8, 512, "16384000000", "16,384,000,000", "15.3 GiB", "8192000000"},
        {"every factor at its largest", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, "79228162458924105385300197375",
         "79,228,162,458,924,105,385,300,197,375", "65536 YiB", "39614081220238680660090290175"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Free space is half the clusters, so the two fields cannot be swapped unseen.
        Bytes reply(kMirrorDriveSize, 0);
        PutU32(reply, 11, c.sectorsPerCluster);
        PutU32(reply, 15, c.bytesPerSector);
        // Integer division drops the odd cluster: 0xFFFFFFFF / 2 is 2147483647, hence the free
        // digits of the "4 GiB - 1" row.
        PutU32(reply, 19, c.clusters / 2);
        PutU32(reply, 23, c.clusters);
        const MirrorDriveInfo info = DecodeMirrorDrive(reply);
        EXPECT_EQ(ByteDigits(info.totalBytes), c.digits);
        EXPECT_EQ(GroupedBytes(info.totalBytes), c.grouped);
        EXPECT_EQ(HumanBytes(info.totalBytes), c.human);
        EXPECT_EQ(ByteDigits(info.freeBytes), c.freeDigits);
    }
}

TEST_F(DecodeTest, StatusLineExtendedInfoAndLastError) {
    // The text takes the first 480 bytes and is kept whole, so "Ready" comes back with 475 zeros
    // behind it. The 16-bit value at 480 is the return value.
    Bytes status = Rec(482, {{0, Ascii("Ready")}, {480, Hex("02 00")}});
    channel.QueueReply(0x0C00, status);
    std::string text;
    EXPECT_EQ(NetMgtGetStatusLine(server, text), 2);
    EXPECT_EQ(text, "Ready" + std::string(475, '\0'));

    channel.QueueReply(0x3C00, Rec(80, {{0, Ascii("Nimbrel v4.10c")}}));
    EXPECT_EQ(NetMgtGetServerExtendedInfo(server, text), 0);
    EXPECT_EQ(text, "Nimbrel v4.10c");

    // The error number arrives as text. Leading digits count and parsing stops at the first other
    // character, so "1234 bad" gives 1234 and "x12" gives 0.
    channel.QueueReply(0xFC00, Rec(32, {{0, Ascii("1234 bad")}}));
    EXPECT_EQ(NetMgtGetLastError(server), 1234);
    channel.QueueReply(0xFC00, Rec(32, {{0, Ascii("x12")}}));
    EXPECT_EQ(NetMgtGetLastError(server), 0);
    // Thirty-two nines fill the field with no closing zero and far exceed 32 bits; the result
    // stops at INT32_MAX instead of wrapping.
    channel.QueueReply(0xFC00, Bytes(32, '9'));
    EXPECT_EQ(NetMgtGetLastError(server), INT32_MAX);

    channel.QueueReply(0x2000, Hex("04 03 02 01"));
    EXPECT_EQ(NetMgtGetServerEditCount(server), 0x01020304);
    channel.QueueReply(0x1800, Hex("FF FF FF FF"));
    EXPECT_EQ(NetMgtGetServerEventCount(server), -1);
}

// The text readers look at the reply in place; a field running past a short
// reply still reads zeros there, as it did when it was copied out first.
struct FieldTextCase {
    std::string reply;
    std::size_t offset;
    std::size_t width;
    // Expected results of the three readers: cut ends before the first zero, kept includes that
    // zero, whole returns the full width. With no zero in the field, cut and kept are both empty.
    std::string cut;
    std::string kept;
    std::string whole;
};

// Bytes past the reply count as real zeros, so they also end a text: "AB" read with width 4 gives
// "AB", while "ABCD" with width 4 has no zero and gives an empty text. An offset beyond the reply,
// such as 6 in four bytes, must not be used to index it.
TEST(FieldText, CutKeptAndWholeAtTheirOffsetsAndPastTheReply) {
    const std::string z(1, '\0');
    const FieldTextCase cases[] = {
        {"ABCD", 0, 4, "", "", "ABCD"},                      // no zero in the field
        {"AB" + z + "D", 0, 4, "AB", "AB" + z, "AB" + z + "D"},  // zero inside
        {"AB", 0, 4, "AB", "AB" + z, "AB" + z + z},          // the reply ends inside the field
        {"ABCD", 2, 4, "CD", "CD" + z, "CD" + z + z},        // from an offset, past the end
        {"ABCD", 6, 3, "", z, z + z + z},                    // the field wholly past the end
        {"ABCD", 1, 0, "", "", ""},                          // no field at all
        {"x\xE9", 1, 2, "\xC3\xA9", "\xC3\xA9" + z, "\xC3\xA9" + z},  // still through the code page
    };
    for (const auto& c : cases) {
        // The view is made with an explicit size because a reply may hold zeros in the middle. It
        // does not own the bytes; c.reply does, and outlives it.
        const std::span<const std::uint8_t> reply(reinterpret_cast<const std::uint8_t*>(c.reply.data()),
                                                  c.reply.size());
        SCOPED_TRACE(c.reply + " at " + std::to_string(c.offset) + " width " + std::to_string(c.width));
        EXPECT_EQ(TextCutAtZero(reply, c.offset, c.width), c.cut);
        EXPECT_EQ(TextKeepZero(reply, c.offset, c.width), c.kept);
        EXPECT_EQ(TextWhole(reply, c.offset, c.width), c.whole);
    }
}

// A text field is cut at its width and the rest of it zeroed, plain ASCII
// (copied whole) as other text (character by character).
TEST(FieldText, PutTextCutsAtTheWidthAndZeroesTheRest) {
    struct Case {
        std::string text;
        std::size_t offset;
        std::size_t width;
        Bytes expected;
    };
    // A text that fills its field gets no closing zero: "ABCDEF" in width 4 leaves ABCD, which
    // TextCutAtZero would read back as empty. Width counts bytes after conversion, so the five
    // UTF-8 bytes of the last row take three in the record and leave one to zero.
    const Case cases[] = {
        {"AB", 1, 4, Bytes{0xEE, 'A', 'B', 0, 0, 0xEE}},
        {"ABCDEF", 1, 4, Bytes{0xEE, 'A', 'B', 'C', 'D', 0xEE}},
        {"ABCDEFGH", 3, 9, Bytes{0xEE, 0xEE, 0xEE, 'A', 'B', 'C'}},  // the record ends first
        {"", 0, 6, Bytes(6, 0)},
        {"\xC3\xA9t\xC3\xA9", 1, 4, Bytes{0xEE, 0xE9, 't', 0xE9, 0, 0xEE}},
    };
    for (const auto& c : cases) {
        // The EE filling makes both edges visible: bytes outside the field must still be EE, and
        // unused bytes inside it must have become 0.
        Bytes record(6, 0xEE);
        PutText(record, c.offset, c.width, c.text);
        EXPECT_EQ(record, c.expected) << c.text;
    }
}

TEST_F(DecodeTest, ShortRepliesLeaveTheRestZero) {
    // Reads without a queued reply now deliver three bytes, so MoreFlag at 496 and the user name
    // at 10 lie beyond what arrived.
    channel.SetUnqueuedReadSize(3);
    VolumeListPage p;
    // Old values are planted in both records to show that a short reply overwrites them with zeros
    // instead of leaving them, unlike a field the layout does not have at all.
    p.MoreFlag = 5;
    NetMgtGetVolumesInfo(server, 0, p);
    EXPECT_EQ(p.MoreFlag, 0);
    EXPECT_TRUE(IsEmptySlot(p.Volumes[0]));
    ConnectionRecord r;
    r.UserName = "stale";
    NetMgtGetConnectionInfo(server, 1, r);
    EXPECT_EQ(r.UserName, std::string(48, '\0'));
}

}  // namespace
}  // namespace nimbrel::testing

namespace nimbrel::testing {
namespace {

// Wire text goes through the code page of the chosen bank both ways.
TEST_F(DecodeTest, JapaneseBankUsesCp932OnTheWire) {
    SetTextBankOffsetForTests(4096);
    std::int16_t conn = 3;
    NetMgtSendMessage(server, conn, "停止");
    const Bytes sent = channel.Writes().at(0).bytes;
    // The message text starts at byte 10 of the request. Each of the two characters becomes two
    // bytes in code page 932, and a zero closes the text.
    EXPECT_EQ(Bytes(sent.begin() + 10, sent.begin() + 15), Hex("92 E2 8E 7E 00"));
    // Six bytes in code page 932 decode to three characters, and the zeros after them end the
    // text.
    channel.QueueReply(0x3C00, Rec(80, {{0, Hex("83 54 81 5B 83 6F")}}));
    std::string text;
    NetMgtGetServerExtendedInfo(server, text);
    EXPECT_EQ(text, "サーバ");
    // The bank offset is not part of the fixture object, so the test puts it back itself; it
    // decides the code page used for wire text.
    SetTextBankOffsetForTests(0);
}

}  // namespace
}  // namespace nimbrel::testing
