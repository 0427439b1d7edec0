// Every request of the server, connection, volume and Mirrorplex families
// from one table: the exact transfers on the protocol file, the not-open
// value with no transfer and no trace entry, and the channel error with the
// request's trace entry left on the stack when the server has vanished.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/trace.h"
#include "netmgt/connection_requests.h"
#include "netmgt/dialog_screens.h"
#include "netmgt/mirror_requests.h"
#include "netmgt/server_requests.h"
#include "netmgt/server_table.h"
#include "netmgt/volume_requests.h"
#include "tests/netmgt/netmgt_fixture.h"

namespace nimbrel::testing {
namespace {

// One transfer the request must make. For a read the size is all that can be compared, as the
// content comes from the channel's reply.
struct Expect {
    Op op;
    std::uint32_t code;
    std::size_t size;
    Bytes bytes;  // writes only
};

// One row serves three tests: the exact transfers, the closed file, and the vanished server. The
// last one looks at the first transfer alone, so the description must belong to that one.
struct Case {
    const char* name;
    // The result is text because some requests return numbers and others names, and one field has
    // to hold both for the comparison with notOpen.
    std::function<std::string(std::int16_t)> call;  // result as text
    std::vector<Expect> transfers;
    std::string notOpen;
    std::string trace;        // the request's own trace entry
    std::string description;  // of its first transfer
    // Left null, no reply is queued. It is needed where the content of one reply decides which
    // transfers follow.
    std::function<void(RecordingChannel&)> replies = nullptr;
};

std::string S(long long v) { return std::to_string(v); }

// The size must come before the move: a braced list is evaluated from left to right, so
// bytes.size() is taken while the bytes are still there. With the two swapped the size could be
// read from an emptied vector.
Expect W(std::uint32_t code, Bytes bytes) { return {Op::Write, code, bytes.size(), std::move(bytes)}; }
Expect R(std::uint32_t code, std::size_t size) { return {Op::Read, code, size, {}}; }

// The table is built at the first call and then shared. The first value of a transfer is the code
// given to the channel, which can differ from the code inside the record: volume info is sent
// under 0xA3DE with 00 10 in front. Of the two GetServerInfo rows, the one whose reply holds 04 10
// at offset 114 must go on to a second read of 400 bytes.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"GetServerInfo", [](std::int16_t i) { return S(NetMgtGetServerInfo(i, ServerStructure[1].ProtocolHandle)); },
         {R(0x0400, 194)}, "66", "NetMgtGetServerInfo", "get server information"},
        {"GetServerInfoWithTcpIp",
         [](std::int16_t i) { return S(NetMgtGetServerInfo(i, ServerStructure[1].ProtocolHandle)); },
         {R(0x0400, 194), R(0x3800, 400)}, "66", "NetMgtGetServerInfo", "get server information",
         [](RecordingChannel& c) { c.QueueReply(0x0400, Rec(194, {{114, Hex("04 10")}})); }},
        {"GetServerExtendedInfo", [](std::int16_t i) { std::string t; return S(NetMgtGetServerExtendedInfo(i, t)); },
         {R(0x3C00, 80)}, "66", "NetMgtGetServerExtendedInfo", "get server extended information"},
        {"GetServerEditCount", [](std::int16_t i) { return S(NetMgtGetServerEditCount(i)); }, {R(0x2000, 4)}, "0",
         "NetMgtGetServerEditCount", "get edit counter"},
        {"SetServerEditCount", [](std::int16_t i) { return S(NetMgtSetServerEditCount(i, 0x01020304)); },
         {W(0xB3DE, Hex("DE B3 00 00 00 00 04 03 02 01"))}, "66", "NetMgtSetServerEditCount", "set server edit count"},
        {"GetServerEventCount", [](std::int16_t i) { return S(NetMgtGetServerEventCount(i)); }, {R(0x1800, 4)}, "0",
         "NetMgtGetServerEventCount", "get event counter"},
        {"GetStatusLine", [](std::int16_t i) { std::string t; return S(NetMgtGetStatusLine(i, t)); },
         {W(0x0C00, Hex("00 0C 00 00 01 00")), R(0x0C00, 482)}, "66", "NetMgtGetStatusLine", "get status lines"},
        {"RemoteConsole",
         [](std::int16_t i) {
             // The state is sent twice, at 4 and at 10, with the connection between them as four
             // bytes, 05 01 00 00. Different values for the two show which is which.
             std::int32_t conn = 0x0105;
             std::int16_t state = 3;
             return S(NetMgtRemoteConsole(i, conn, state));
         },
         {W(0xC7DE, Rec(20, {{0, Hex("DE C7 00 00 03 00 05 01 00 00 03 00")}}))}, "66", "NetMgtRemoteConsole",
         "get remote console information"},
        {"GetConnectionInfo",
         [](std::int16_t i) { ConnectionRecord r; return S(NetMgtGetConnectionInfo(i, -2, r)); },
         {W(0x9FDE, Hex("DE 9F 00 00 00 00 FE FF FF FF")), R(0x0C00, 116)}, "66", "NetMgtGetConnectionInfo",
         "get connection info"},
        {"DisconnectConnID",
         [](std::int16_t i) { std::int16_t conn = 9; return S(NetMgtDisconnectConnID(i, conn)); },
         {W(0xC3DE, Rec(18, {{0, Hex("DE C3 00 00 00 00 09 00 00 00")}}))}, "66", "NetMgtDisconnectConnID",
         "disconnect user"},
        {"SendMessage",
         [](std::int16_t i) { std::int16_t conn = 4; return S(NetMgtSendMessage(i, conn, "Hello")); },
         {W(0xCBDE, Rec(98, {{0, Hex("DE CB 00 00 00 00 04 00 00 00")}, {10, Ascii("Hello")}}))}, "66",
         "NetMgtSendMessage", "send message"},
        {"GetLastError", [](std::int16_t i) { return S(NetMgtGetLastError(i)); }, {R(0xFC00, 32)}, "66",
         "NetMgtGetLastError", "get last error"},
        {"ReturnDialogKey",
         [](std::int16_t i) { std::int32_t d = 0x0201; return S(NetMgtReturnDialogKey(i, d, "%r")); },
         {R(0xF000, 16), W(0xF400, Rec(16, {{0, Hex("00 F4 00 00 00 00")}, {6, Ascii("%r")}})), R(0x0800, 12)},
         "66", "NetMgtReturnDialogKey", "get status lines",
         [](RecordingChannel& c) { c.QueueReply(0xF000, Rec(16, {{0, Hex("01 02 00 00 01 00 00 00")}})); }},

        {"GetVolumesInfo", [](std::int16_t i) { VolumeListPage p; return S(NetMgtGetVolumesInfo(i, 9, p)); },
         {W(0xA3DE, Hex("DE A3 00 00 01 00 09 00 00 00")), R(0x1000, 498)}, "66",
         "NetMgtGetVolumesInfo, FirstVolumeNumber=9", "get volumes information"},
        {"GetVolumeInfo", [](std::int16_t i) { VolumeRecord v; return S(NetMgtGetVolumeInfo(i, 5, v)); },
         {W(0xA3DE, Hex("00 10 00 00 00 00 05 00 00 00")), R(0x1000, 62)}, "66", "NetMgtGetVolumeInfo",
         "get volume info"},
        {"GetVolumeName", [](std::int16_t i) { return NetMgt_GetVolumeName(i, 5); },
         {W(0xA3DE, Hex("00 10 00 00 00 00 05 00 00 00")), R(0x0800, 62)}, "", "NetMgt_GetVolumeName",
         "get volume name"},
        {"GetVolumePath", [](std::int16_t i) { return NetMgtGetVolumePath(i, 5); },
         {W(0xA3DE, Hex("00 10 00 00 02 00 05 00 00 00")), R(0x1000, 256)}, "", "NetMgtGetVolumePath",
         "get volume path"},
        {"GetCurrentNumberOFVolumes", [](std::int16_t i) { return S(NetMgtGetCurrentNumberOFVolumes(i)); },
         {R(0x2400, 8)}, "66", "NetMgtGetCurrentNumberOFVolumes", "get current number of mounted volumes"},
        {"RenameVolume",
         [](std::int16_t i) { std::string n = "cdrom:"; return S(NetMgtRenameVolume(i, 5, n)); },
         {W(0x97DE, Rec(50, {{0, Hex("DE 97 00 00 00 00 05 00 00 00")}, {10, Ascii("CDROM:")}}))}, "66",
         "NetMgtRenameVolume", "rename volume"},
        {"RenameDismountedVolume",
         [](std::int16_t i) {
             // Both names must arrive in capitals with a colon added: "old" as OLD: at 6 and "New"
             // as NEW: at 38, each in a field of 32 bytes. The row before passes "cdrom:" and
             // expects a single colon, so one that is there already is not doubled.
             std::string o = "old", n = "New";
             return S(NetMgtRenameDismountedVolume(i, o, n));
         },
         {W(0xD7DE, Rec(70, {{0, Hex("DE D7 00 00 00 00")}, {6, Ascii("OLD:")}, {38, Ascii("NEW:")}}))}, "66",
         "NetMgtRenameDismountedVolume", "rename dismounted volume"},
        {"VolumeRenameAndCheck",
         [](std::int16_t i) {
             // The rename is followed by a request for the volume's name, which asks by the same
             // number 5. With the file closed this composite gives 100, not the 66 of the plain
             // rename.
             std::string n = "abc", back;
             return S(NetMgt_VolumeRenameAndCheck(i, 5, n, back));
         },
         {W(0x97DE, Rec(50, {{0, Hex("DE 97 00 00 00 00 05 00 00 00")}, {10, Ascii("ABC:")}})),
          W(0xA3DE, Hex("00 10 00 00 00 00 05 00 00 00")), R(0x0800, 62)},
         "100", "NetMgtRenameVolume", "rename volume"},
        {"DismountVolume",
         [](std::int16_t i) { std::int16_t f = -1; return S(NetMgtDismountVolume(i, 5, 0x0102, f)); },
         {W(0x9BDE, Hex("DE 9B 00 00 00 00 05 00 00 00 02 01")), W(0xA3DE, Hex("00 10 00 00 00 00 05 00 00 00")),
          R(0x0800, 62)},
         "66", "NetMgtDismountVolume", "dismount volume"},
        {"GetVolumeUsersNo", [](std::int16_t i) { return S(NetMgtGetVolumeUsersNo(i, 5)); },
         {W(0xB7DE, Hex("00 28 00 00 00 00 05 00 00 00")), R(0x2800, 4)}, "-1", "NetMgtGetVolumeUsersNo",
         "get number of volume users"},
        {"GetVolumeUsersInfo",
         [](std::int16_t i) { ConnectionRecord r; return S(NetMgtGetVolumeUsersInfo(i, 5, 3, r)); },
         {W(0xBBDE, Hex("DE BB 00 00 00 00 05 00 00 00")), R(0x2C00, 118)}, "66", "NetMgtGetVolumeUsersInfo",
         "get volume users"},
        {"GetVolumeListByUser",
         [](std::int16_t i) {
             // The value needs more than 16 bits, so the row fails if the connection is cut to a
             // short number: all of 45 23 01 00 must be sent.
             std::int32_t conn = 0x00012345;
             VolumeRecord v;
             return S(NetMgtGetVolumeListByUser(i, conn, v));
         },
         {W(0xCFDE, Hex("DE CF 00 00 00 00 45 23 01 00")), R(0x3000, 64)}, "66", "NetMgtGetVolumeListByUser",
         "get volume list by user"},
        {"GetVolumeTrustees",
         [](std::int16_t i) {
             // The number 2 goes out at offset 4 and the path at 6 with a backslash added to its
             // end.
             std::string name;
             std::int16_t rights = 0;
             return S(NetMgtGetVolumeTrustees(i, "SYS:PUBLIC", 2, name, rights));
         },
         {W(0xD3DE, Rec(46, {{0, Hex("DE D3 00 00 02 00")}, {6, Ascii("SYS:PUBLIC\\")}})), R(0x3400, 65)}, "66",
         "NetMgtGetVolumeTrustees", "get volume trustees"},
        {"GetVolumeTrusteesNextInSequence",
         [](std::int16_t i) {
             // With 0 as the number no instruction is written: the request just reads the next 65
             // bytes, so it depends on an earlier call having named the path.
             std::string name;
             std::int16_t rights = 0;
             return S(NetMgtGetVolumeTrustees(i, "SYS:PUBLIC", 0, name, rights));
         },
         {R(0x3400, 65)}, "66", "NetMgtGetVolumeTrustees", "get volume trustees"},
        {"SetVolumeMAVRENUsedFlag", [](std::int16_t i) { return S(NetMgtSetVolumeMAVRENUsedFlag(i, 5, "CD1", 7)); },
         {W(0x4000, Rec(44, {{0, Hex("00 40 00 00 00 00 05 00 00 00")}, {10, Ascii("CD1:")}, {42, Hex("01 00")}}))},
         "-1", "NetMgtSetVolumeMAVRENUsedFlag", "set number of titles defined"},
        {"MirrorVolume", [](std::int16_t i) { return S(NetMgtMirrorVolume(i, 5, kMirrorCancel, 77)); },
         {W(0xDBDE, Rec(20, {{0, Hex("DE DB 00 00 02 00 05 00 00 00")}})), R(0xDBDE, 20)}, "66",
         "NetMgtMirrorVolume", "Mirrorplex volume"},
        {"SetMirrorDriveLetter", [](std::int16_t i) { return S(NetMgtSetMirrorDriveLetter(i, 0x0145)); },
         {W(0xDFDE, Rec(27, {{0, Hex("DE DF 00 00 00 00 45 00 00 00")}})), R(0xDBDE, 20)}, "66",
         "NetMgtSetMirrorDriveLetter", "set Mirrorplex drive letter"},
        {"GetMirrorDrivesLetter",
         [](std::int16_t i) {
             // The four outputs are ignored here; the row fixes that a single read of 27 bytes is
             // made with no instruction before it.
             std::int32_t drive = 0;
             std::uint8_t letter = 0;
             ByteCount total = 0, free = 0;
             return S(NetMgtGetMirrorDrivesLetter(i, drive, letter, total, free));
         },
         {R(0xDFDE, 27)}, "66", "NetMgtGetMirrorDrivesLetter", "get Mirrorplex drive letter"},
    };
    return cases;
}

class RecordTest : public NetMgtTest, public ::testing::WithParamInterface<Case> {};

TEST_P(RecordTest, WritesAndReadsExactlyTheRecordsOfTheRequest) {
    const Case& c = GetParam();
    // Replies must be queued before the call, since the request reads them while it runs.
    if (c.replies) c.replies(channel);
    c.call(server);
    std::vector<Transfer> io = channel.Io();
    // This has to stop the test when the numbers differ, because the loop below uses the same
    // index for both lists. Io() leaves out the flushes, which the table does not list either.
    ASSERT_EQ(io.size(), c.transfers.size());
    for (std::size_t i = 0; i < io.size(); ++i) {
        SCOPED_TRACE("transfer " + std::to_string(i));
        EXPECT_EQ(io[i].op, c.transfers[i].op);
        EXPECT_EQ(io[i].code, c.transfers[i].code);
        EXPECT_EQ(io[i].size, c.transfers[i].size);
        EXPECT_EQ(io[i].handle, ServerStructure[1].ProtocolHandle);
        // Read rows carry no bytes, so comparing them would fail against whatever was read.
        if (c.transfers[i].op == Op::Write) {
            EXPECT_EQ(io[i].bytes, c.transfers[i].bytes);
        }
    }
    // Every instruction is flushed to the server right after it is written.
    const auto& all = channel.Transfers();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].op == Op::Write) {
            // A write at the very end has no flush behind it; stopping here keeps the next line
            // from reading past the list.
            ASSERT_LT(i + 1, all.size());
            EXPECT_EQ(all[i + 1].op, Op::Flush);
        }
    // The request leaves the handle it used as the current one, and a finished request takes its
    // trace entry off the stack again.
    EXPECT_EQ(CurrentHandle, ServerStructure[1].ProtocolHandle);
    EXPECT_TRUE(TraceStack().empty());
}

// No replies are queued, as the request must turn back before it touches the channel. The value
// differs between requests: 66 for many, but 0 for the counters, -1 for the number of volume users
// and an empty text for names.
TEST_P(RecordTest, ClosedFileGivesNotOpenValueWithoutTransferOrTrace) {
    const Case& c = GetParam();
    CloseServer();
    EXPECT_EQ(c.call(server), c.notOpen);
    EXPECT_TRUE(channel.Transfers().empty());
    EXPECT_TRUE(TraceStack().empty());
}

TEST_P(RecordTest, VanishedServerRaisesChannelErrorAndLeavesTheTraceEntry) {
    const Case& c = GetParam();
    if (c.replies) c.replies(channel);
    // Queued replies do not help once the server is gone: the very first transfer must fail, even
    // in rows that have several.
    channel.Vanish(ENOTCONN);
    try {
        c.call(server);
        // FAIL leaves the test at once, so the trace checks below run only after the error was
        // caught.
        FAIL() << "no error raised";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number(), ENOTCONN);
        EXPECT_EQ(e.Source(), "Remote Management Protocol");
        // The kind of the first transfer picks the wording: GetVolumeInfo starts with a write and
        // speaks of sending an instruction, GetServerInfo starts with a read and speaks of reading
        // a result. The text is compared letter by letter, including its spelling and the blank
        // before the full stop.
        std::string expected = c.transfers[0].op == Op::Write
                                   ? "Protocol error occured while trying to send instruction to '" + c.description + "' ."
                                   : "Protocol error occured while trying to read result for '" + c.description + "' .";
        EXPECT_EQ(e.Description(), expected);
    }
    // An empty stack must end the test here, because back() on an empty list is undefined.
    ASSERT_FALSE(TraceStack().empty());
    // The entry stays because the error leaves the request before its normal end; it names the
    // request that was under way. For a composite this is the inner one, so VolumeRenameAndCheck
    // shows NetMgtRenameVolume.
    EXPECT_EQ(TraceStack().back(), "NetWFunc / " + c.trace);
    // A failed write is not flushed.
    for (const auto& t : channel.Transfers()) EXPECT_NE(t.op, Op::Flush);
}

// The row's name becomes part of the test name and must be unique, with letters and digits only.
INSTANTIATE_TEST_SUITE_P(Catalogue, RecordTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nimbrel::testing
