/*
 * Runs one table row against the recording channel in three situations: a normal exchange, a
 * closed protocol file and a failing transfer. Replies and failures are queued first, then the
 * row's call runs, and afterwards the recorded transfers, the result and the trace stack are
 * compared. A finished request must leave the trace stack empty, whereas a raised error must leave
 * the routine's entry on it.
 */
#include "tests/netmgt/family_cases.h"

#include <cerrno>

#include "common/error.h"
#include "common/trace.h"

namespace nimbrel::testing {

void CheckRecords(RecordingChannel& channel, std::int16_t server, const RequestCase& c) {
    for (const auto& [code, bytes] : c.replies) channel.QueueReply(code, bytes);
    EXPECT_EQ(c.call(server), c.result);
    const auto io = channel.Io();
    // The loop below indexes the expected transfers by the recorded ones, so unequal counts must
    // stop here.
    ASSERT_EQ(io.size(), c.transfers.size());
    for (std::size_t i = 0; i < io.size(); ++i) {
        SCOPED_TRACE("transfer " + std::to_string(i + 1));
        EXPECT_EQ(io[i].op, c.transfers[i].op);
        EXPECT_EQ(io[i].code, c.transfers[i].code);
        EXPECT_EQ(io[i].size, c.transfers[i].size);
        if (c.transfers[i].op == Op::Write) {
            EXPECT_EQ(io[i].bytes, c.transfers[i].bytes);
        }
    }
    // A reply left over means the request never fetched it.
    EXPECT_EQ(channel.PendingReplies(), 0u);
    EXPECT_TRUE(TraceStack().empty());
}

void CheckNotOpen(RecordingChannel& channel, std::int16_t server, const RequestCase& c,
                  const std::function<std::string()>& logText) {
    // The log is passed as a function so that it is read after this call, not before.
    EXPECT_EQ(c.call(server), c.notOpen);
    EXPECT_TRUE(channel.Io().empty());
    EXPECT_TRUE(TraceStack().empty());
    EXPECT_EQ(logText().find("NetWFunc / "), std::string::npos) << logText();
}

namespace {

void ExpectChannelError(const RequestCase& c, std::int16_t server, const std::string& description) {
    try {
        c.call(server);
        // This does not leave the function, so the trace stack is still checked.
        ADD_FAILURE() << "no error raised";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number(), EIO);
        EXPECT_EQ(e.Source(), "Remote Management Protocol");
        EXPECT_EQ(e.Description(), description);
    }
    ASSERT_FALSE(TraceStack().empty());
    EXPECT_EQ(TraceStack().back(), "NetWFunc / " + c.entry);
}

}  // namespace

void CheckFailedTransfers(RecordingChannel& channel, std::int16_t server, const RequestCase& c) {
    ASSERT_FALSE(c.transfers.empty());
    ASSERT_EQ(c.transfers.front().op, Op::Write);
    {
        SCOPED_TRACE("write fails");
        channel.QueueWriteFailure(c.transfers.front().code, EIO);
        ExpectChannelError(c, server,
                           "Protocol error occured while trying to send instruction to '" + c.description + "' .");
    }
    for (const Expect& t : c.transfers) {
        // Rows without a read, such as a dismount of a volume, end after the write part.
        if (t.op != Op::Read) continue;
        SCOPED_TRACE("read fails");
        // The failed write left its entry on the stack, which would otherwise satisfy the check
        // for the read.
        ResetTraceForTests();
        // Queued ahead of the replies, so the first read at that code fails.
        channel.QueueReadFailure(t.code, EIO);
        for (const auto& [code, bytes] : c.replies) channel.QueueReply(code, bytes);
        ExpectChannelError(c, server, "Protocol error occured while trying to read result for '" + c.description + "' .");
        break;
    }
}

}  // namespace nimbrel::testing
