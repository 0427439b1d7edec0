// Opening and closing the protocol file, and how a failed transfer surfaces.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "common/error.h"
#include "common/texts.h"
#include "common/trace.h"
#include "netmgt/channel.h"
#include "netmgt/file_backend.h"
#include "netmgt/server_table.h"
#include "tests/netmgt/netmgt_fixture.h"

namespace nimbrel::testing {
namespace {

// Exercises opening, closing, reading and writing of the protocol file, mostly against a recording
// channel and at the end against the real file backend. Each test starts with the server closed,
// sets up handles, replies or failures before the call that meets them, then checks the return
// value, the ProtocolHandle left in the server table and the transfers recorded. That handle is
// the state shared by the calls: enabling stores it, transfers are given it, disabling resets it
// to 0.
class ChannelTest : public NetMgtTest {
protected:
    // The base set-up has to run first; closing afterwards matters because enabling an already
    // open server returns 0 without any transfer, which would make the open tests meaningless.
    void SetUp() override {
        NetMgtTest::SetUp();
        CloseServer();
    }
    // Returns a reference, so assignments in a test change the live table entry that the channel
    // code reads.
    ServerStructureElement& Alpha() { return ServerStructure[1]; }
};

TEST_F(ChannelTest, PathIsConnectionPathOrTheSysShareOfTheServer) {
    EXPECT_EQ(ProtocolFilePath(Alpha()), "\\\\ALPHA\\SYS\\$NETMGT$.QDX");
    // A connection path replaces the whole server and share prefix, not just the server name.
    Alpha().ConnectionPath = "F:";
    EXPECT_EQ(ProtocolFilePath(Alpha()), "F:\\$NETMGT$.QDX");
}

TEST_F(ChannelTest, NcpServerOpensWithoutInitializationReads) {
    OpenLog();
    EXPECT_EQ(NetMgt_ServerProtocolEnable(server), 0);
    ASSERT_EQ(channel.Transfers().size(), 1u);
    EXPECT_EQ(channel.Transfers()[0].op, Op::Open);
    EXPECT_EQ(channel.Transfers()[0].path, "\\\\ALPHA\\SYS\\$NETMGT$.QDX");
    EXPECT_EQ(Alpha().ProtocolHandle, channel.Transfers()[0].handle);
    EXPECT_NE(LogText().find("NetWFunc / NetMgt_ServerProtocolEnable\r\n Protocol file openned\r\n"), std::string::npos);
    EXPECT_TRUE(TraceStack().empty());
}

TEST_F(ChannelTest, SmbServerGetsFiveReadsAtOffsetOneBeforeTheHandleIsStored) {
    // The protocol alone decides whether the initialization reads take place; the NCP case above
    // records a single open and nothing else.
    Alpha().Protocol = kProtocolSmb;
    EXPECT_EQ(NetMgt_ServerProtocolEnable(server), 0);
    auto reads = channel.Reads();
    ASSERT_EQ(reads.size(), 5u);
    for (const auto& r : reads) {
        EXPECT_EQ(r.code, 1u);
        EXPECT_EQ(r.size, 256u);
    }
    EXPECT_EQ(channel.Writes().size(), 0u);
    EXPECT_GE(Alpha().ProtocolHandle, 1);
}

TEST_F(ChannelTest, AlreadyOpenDoesNothingEvenWhenTheHandleIsStale) {
    // The recording channel never handed out 42, yet a positive value is enough to count as open,
    // so nothing is checked against the file.
    Alpha().ProtocolHandle = 42;
    EXPECT_EQ(NetMgt_ServerProtocolEnable(server), 0);
    EXPECT_TRUE(channel.Transfers().empty());
    EXPECT_EQ(Alpha().ProtocolHandle, 42);
}

TEST_F(ChannelTest, FailedOpenLogsAndReturns66KeepingTheOldHandle) {
    OpenLog();
    // A negative handle counts as closed, so the open is attempted; its failure must leave -3 in
    // place rather than reset it to 0.
    Alpha().ProtocolHandle = -3;
    channel.FailOpen(ENOENT);
    EXPECT_EQ(NetMgt_ServerProtocolEnable(server), 66);
    EXPECT_EQ(Alpha().ProtocolHandle, -3);
    std::string log = LogText();
    EXPECT_NE(log.find("***** ERROR: (" + std::to_string(ENOENT) + ")"), std::string::npos);
    EXPECT_NE(log.find("***** ERROR: Could not open protocol file!"), std::string::npos);
    EXPECT_TRUE(TraceStack().empty());
    EXPECT_TRUE(ui.Boxes().empty());
}

// errno values are told with the system's text, run-time numbers with theirs:
// EIO is 5, which the run-time table calls "Invalid procedure call".
TEST_F(ChannelTest, FailedOpensLogTheTextOfTheirOwnNumber) {
    OpenLog();
    channel.FailOpen(ENOENT);
    EXPECT_EQ(NetMgt_ServerProtocolEnable(server), 66);
    // Clears the open failure so that the next attempt gets past the open and reaches the queued
    // read failure.
    channel.FailOpen(0);
    Alpha().Protocol = kProtocolSmb;
    channel.QueueReadFailure(1, EIO);
    EXPECT_EQ(NetMgt_ServerProtocolEnable(server), 66);
    // 40000 is above 32767, the largest signed 16-bit value, which gives run-time error 6 instead
    // of an errno.
    channel.SetNextHandle(40000);
    Alpha().Protocol = kProtocolNcp;
    EXPECT_EQ(NetMgt_ServerProtocolEnable(server), 66);
    const std::string log = LogText();
    for (const char* line : {"***** ERROR: (2) No such file or directory\r\n",
                             "***** ERROR: (5) Input/output error\r\n", "***** ERROR: (6) Overflow\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    EXPECT_EQ(log.find("Invalid procedure call"), std::string::npos);
}

TEST_F(ChannelTest, FailedInitializationReadFailsTheOpenAndClosesTheFile) {
    Alpha().Protocol = kProtocolSmb;
    // The first initialization read succeeds and the second fails, so two of the five reads are
    // recorded and the file is closed last.
    channel.QueueReply(1, Bytes(256, 0));
    channel.QueueReadFailure(1, EIO);
    EXPECT_EQ(NetMgt_ServerProtocolEnable(server), 66);
    EXPECT_EQ(Alpha().ProtocolHandle, 0);
    EXPECT_EQ(channel.Reads().size(), 2u);
    EXPECT_EQ(channel.Transfers().back().op, Op::Close);
    EXPECT_TRUE(TraceStack().empty());
}

TEST_F(ChannelTest, HandleThatDoesNotFitSixteenBitsIsRefusedAndClosed) {
    channel.SetNextHandle(40000);
    EXPECT_EQ(NetMgt_ServerProtocolEnable(server), 66);
    EXPECT_EQ(Alpha().ProtocolHandle, 0);
    // The open itself had succeeded, so refusing the handle must also close it or the file would
    // stay open with nobody holding its handle.
    EXPECT_FALSE(channel.IsOpen(40000));
}

TEST_F(ChannelTest, ClosingAClosedFileReturnsZeroWithoutTrace) {
    OpenLog();
    EXPECT_EQ(NetMgt_ServerProtocolDisable(server), 0);
    EXPECT_TRUE(channel.Transfers().empty());
    // The early return for a closed file comes before the method's name reaches the log.
    EXPECT_EQ(LogText().find("NetMgt_ServerProtocolDisable"), std::string::npos);
}

TEST_F(ChannelTest, HandleIsForgottenWhateverTheCloseAnswered) {
    ASSERT_EQ(NetMgt_ServerProtocolEnable(server), 0);
    // The close error is passed on to the caller, but the handle still becomes 0; otherwise the
    // next enable would take the server for open.
    channel.SetCloseResult(EIO);
    EXPECT_EQ(NetMgt_ServerProtocolDisable(server), EIO);
    EXPECT_EQ(Alpha().ProtocolHandle, 0);
    // Reopening after a failed close works and takes a fresh handle.
    channel.SetCloseResult(0);
    EXPECT_EQ(NetMgt_ServerProtocolEnable(server), 0);
    EXPECT_EQ(NetMgt_ServerProtocolDisable(server), 0);
    EXPECT_EQ(Alpha().ProtocolHandle, 0);
}

TEST_F(ChannelTest, TransfersReturnTheCountAndShortReadsAreNotErrors) {
    ASSERT_EQ(NetMgt_ServerProtocolEnable(server), 0);
    // Two bytes answer a four-byte request: the call returns 2 and fills only buffer[0] and
    // buffer[1].
    channel.QueueReply(0x2000, Bytes{1, 2});
    std::uint8_t buffer[4] = {9, 9, 9, 9};
    EXPECT_EQ(NetMgt_ReadResult(Alpha().ProtocolHandle, 0x2000, buffer, "get edit counter"), 2);
    EXPECT_EQ(buffer[1], 2);
    EXPECT_EQ(buffer[2], 9);  // the rest of the caller's buffer is untouched
    std::uint8_t record[10] = {};
    EXPECT_EQ(NetMgt_SendInstruction(Alpha().ProtocolHandle, 0xB3DE, record, "x"), 10);
}

TEST_F(ChannelTest, ErrorTextsComeFromTheChosenBank) {
    ASSERT_EQ(NetMgt_ServerProtocolEnable(server), 0);
    SetTextBankOffsetForTests(kJapaneseBankOffset);
    channel.QueueWriteFailure(0xE800, EACCES);
    std::uint8_t record[24] = {};
    try {
        NetMgt_SendInstruction(Alpha().ProtocolHandle, 0xE800, record, "mount volume");
        FAIL();
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number(), EACCES);
        // The expected source is loaded while the same bank is selected, so it follows the bank;
        // the description is spelled out to pin the Japanese wording and the quoted label.
        EXPECT_EQ(e.Source(), LoadText(1848));
        EXPECT_EQ(e.Description(), "'mount volume' へ命令を送信中にプロトコルエラーが発生しました。");
    }
}

// The file backend once for real, on a folder standing in for a share.
TEST_F(ChannelTest, FileBackendWritesAndReadsAtTheRequestCode) {
    // A null backend selects the real file backend.
    SetChannelBackend(nullptr);
    std::filesystem::create_directories(dir.Path() + "/shares/ALPHA/SYS");
    ASSERT_EQ(NetMgt_ServerProtocolEnable(server), 0);
    // Keeps a copy, because disabling resets the table entry and the last read needs the old
    // descriptor.
    std::int32_t h = Alpha().ProtocolHandle;
    std::uint8_t out[3] = {7, 8, 9};
    EXPECT_EQ(NetMgt_SendInstruction(h, 0x0800, out, "write"), 3);
    std::uint8_t in[3] = {};
    // The write filled 0x0800 to 0x0802, so three bytes asked from 0x0801 yield only 8 and 9; the
    // file therefore ends at size 0x0803.
    EXPECT_EQ(NetMgt_ReadResult(h, 0x0801, in, "read"), 2);  // past the end of the file
    EXPECT_EQ(in[0], 8);
    EXPECT_EQ(NetMgt_ServerProtocolDisable(server), 0);
    EXPECT_EQ(std::filesystem::file_size(dir.Path() + "/shares/ALPHA/SYS/$NETMGT$.QDX"), 0x0803u);
    // A read on a closed descriptor surfaces as the channel error with its errno.
    try {
        NetMgt_ReadResult(h, 0, in, "get edit counter");
        FAIL();
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number(), EBADF);
    }
    // Puts the recording channel back, since the backend setting outlives the calls made here.
    SetChannelBackend(&channel);
}

TEST_F(ChannelTest, FileBackendOpenFailsOnAMissingShare) {
    SetChannelBackend(nullptr);
    EXPECT_EQ(NetMgt_ServerProtocolEnable(server), 66);
    // The first failure left the server closed, so this attempt really tries to open; a name
    // meaning the parent folder must fail with 66 as well.
    Alpha().ServerName = "..";
    EXPECT_EQ(NetMgt_ServerProtocolEnable(server), 66);
    SetChannelBackend(&channel);
}

}  // namespace
}  // namespace nimbrel::testing
