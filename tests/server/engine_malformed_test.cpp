// Short, unknown and inconsistent records; reads with no reply; faults.
#include "tests/server/engine_test_support.h"

namespace nimbrel::sim::test {
namespace {

using MalformedInput = DefaultScenario;

// One case of the table in BadRecordsGetAnErrorStatusAndChangeNothing. The text labels a failing
// check and also picks out the one case that is not written at its own code, so changing that
// label changes what is tested.
struct BadRecord {
    const char* what;
    std::uint32_t code;
    Bytes bytes;
};

// Copies the record's bytes and drops the tail, so the fields in front stay intact: a 50-byte
// rename cut to 49 is wrong in its length alone.
Bytes Cut(const Record& r, std::size_t size) {
    Bytes b = r.bytes();
    b.resize(size);
    return b;
}

// A bad record is not refused by the write itself. Write reports the full length as taken, and the
// error only shows in the status read afterwards at 0x0800.
TEST_F(MalformedInput, BadRecordsGetAnErrorStatusAndChangeNothing) {
    // Each record should be wrong in one respect, so that the refusal has one cause. In the
    // console state case the sub-function and the word at 10 are both 9: they agree, and only the
    // range can be at fault.
    const BadRecord cases[] = {
        {"empty", 0x97DE, {}},
        {"rename one byte short", 0x97DE, Cut(Instr(50, 0x97DE).U32(6, 4).Text(10, 32, "NEW:"), 49)},
        {"rename with the wrong command word", 0x97DE, Instr(50, 0x97DD).U32(6, 4).Text(10, 32, "NEW:").bytes()},
        {"dismount short", 0x9BDE, Cut(Instr(12, 0x9BDE).U32(6, 7), 11)},
        {"select volume with unknown sub-function", 0xA3DE, Instr(10, 0xA3DE, 9).bytes()},
        {"volume info with a page's command word", 0xA3DE, Instr(10, 0xA3DE, 0).U16(6, 4).bytes()},
        {"unknown instruction code", 0x1234, Instr(20, 0x1234).bytes()},
        {"code beyond 16 bits", 0x00, Bytes(8, 0)},  // written at 0x10000 below
        {"jukebox command short", 0xE800, Cut(Instr(24, 0xE800, 1).U32(8, 1), 20)},
        {"scan unknown sub-function", 0xE400, Instr(20, 0xE400, 7).U32(8, 1).bytes()},
        {"swap test unknown sub-function", 0xF800, Instr(16, 0xF800, 5).U32(8, 1).bytes()},
        {"key short", 0xF400, Cut(Instr(16, 0xF400).Text(6, 10, "%c"), 8)},
        {"create user short", 0x6C00, Cut(Instr(128, 0x6C00).Text(8, 48, "X"), 100)},
        {"write property short", 0x5000, Cut(Instr(172, 0x5000), 171)},
        {"password change short", kChangePasswordCode, Cut(Instr(74, kChangePasswordCode), 73)},
        {"mirror with unknown sub-function", 0xDBDE, Instr(20, 0xDBDE, 1).U32(6, 4).bytes()},
        {"console state out of range", 0xC7DE, Instr(20, 0xC7DE, 9).U32(6, 1).U16(10, 9).bytes()},
    };
    // Taken once before the loop and compared once after it, so a change caused by one case is
    // seen, but without that case's label.
    const std::vector<Volume> before = aurora->Volumes();
    const std::vector<std::string> users = aurora->UserNames();
    const std::uint32_t events = aurora->EventCounter();
    for (const auto& c : cases) {
        // 0x10000 has zero in its low 16 bits, so an engine that cut the offset to 16 bits would
        // take it for code 0. The std::string makes this a comparison of text, not of pointers.
        const std::uint64_t offset = std::string(c.what) == "code beyond 16 bits" ? 0x10000 : c.code;
        // The empty record must return 0 here, which is its full length and not an error.
        ASSERT_EQ(aurora->Write(conn, offset, c.bytes), static_cast<std::int64_t>(c.bytes.size())) << c.what;
        // A new zeroed buffer for each case: a status left from the case before could otherwise
        // pass for this one's error.
        Bytes status(4);
        ASSERT_EQ(aurora->Read(conn, 0x0800, status), 4) << c.what;
        EXPECT_NE(GetU32(status, 0), 0u) << c.what;
    }
    EXPECT_EQ(aurora->EventCounter(), events);
    EXPECT_EQ(aurora->UserNames(), users);
    const std::vector<Volume> after = aurora->Volumes();
    // Must stop the test on a mismatch, as the loop indexes both lists by the size of the second.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_EQ(after[i].mounted, before[i].mounted);
        EXPECT_EQ(after[i].flags, before[i].flags);
    }
    // Still usable.
    EXPECT_EQ(Admin().Status(0x97DE, Instr(50, 0x97DE).U32(6, 7).Text(10, 32, "MAPS:")), 0u);
}

// Unknown codes and codes beyond 16 bits fail alike with -EINVAL. 0x1000 does have a reply, but
// only after a request has selected one, as RepliesBelongToTheirConnection does.
TEST_F(MalformedInput, ReadsAtCodesWithoutAReplyFail) {
    Bytes out(16);
    const std::uint64_t codes[] = {0x1234, 0x1000 /* nothing selected yet */, 0x2C00, 0xEC00, 0x10000, 0xFFFFFFFFull};
    for (auto code : codes) EXPECT_EQ(aurora->Read(conn, code, out), -EINVAL) << std::hex << code;
    Bytes empty;
    // Asking for no bytes at a code that has a reply is no error: it gives 0 bytes.
    EXPECT_EQ(aurora->Read(conn, 0x0400, empty), 0);
    // A reply longer than asked for is cut; a shorter one is padded with zeros.
    Bytes twelve(12, 0xEE);
    // The count returned is the 12 bytes asked for, padding included. The 0xEE filling shows that
    // Read writes the zeros itself and does not leave the caller's bytes standing.
    ASSERT_EQ(aurora->Read(conn, 0x1800, twelve), 12);
    EXPECT_EQ(Bytes(twelve.begin() + 4, twelve.end()), Bytes(8, 0));
}

TEST_F(MalformedInput, RepliesBelongToTheirConnection) {
    Client a = Admin();
    Client b(*aurora, aurora->OpenSession("MARY", "b", kSessionNetWare));
    // Written at 0xA3DE, but the command word inside is 0x1000, the code where the reply is then
    // read. With 0xA3DE inside, the volume info record is refused.
    a.Send(0xA3DE, Instr(10, 0x1000, 2).U16(6, 2));
    Bytes out(256);
    EXPECT_EQ(aurora->Read(b.conn(), 0x1000, out), -EINVAL);
    // Volume 999 does not exist, so this leaves an error status on b's connection. The status of a
    // must still be 0, and its selected page still readable.
    b.Status(0x9BDE, Instr(12, 0x9BDE).U32(6, 999));
    EXPECT_EQ(GetU32(a.ReadAt(0x0800, 4), 0), 0u);
    EXPECT_EQ(TextAt(a.ReadAt(0x1000, 256), 0, 256), "D:\\DATA");
}

// The faults are set one at a time, each from a fresh Faults, so that a failing transfer can be
// traced to a single flag.
TEST_F(MalformedInput, InjectedFaultsFailTransfersUntilCleared) {
    Bytes out(4);
    const Bytes record = Instr(10, 0xB3DE).U32(6, 9).bytes();
    Faults f;
    f.failReads = true;
    aurora->SetFaults(f);
    EXPECT_EQ(aurora->Read(conn, 0x1800, out), -EIO);
    // failReads leaves writes alone. The value 9 stored here is what the read at 0x2000 finds
    // later, while writes are failing.
    EXPECT_EQ(aurora->Write(conn, 0xB3DE, record), static_cast<std::int64_t>(record.size()));
    f = Faults{};
    f.failWrites = true;
    aurora->SetFaults(f);
    EXPECT_EQ(aurora->Write(conn, 0xB3DE, record), -EIO);
    EXPECT_EQ(aurora->Read(conn, 0x2000, out), 4);
    EXPECT_EQ(GetU32(out, 0), 9u);  // the write before the fault went through
    f = Faults{};
    f.vanished = true;
    aurora->SetFaults(f);
    EXPECT_EQ(aurora->Read(conn, 0x1800, out), -EIO);
    EXPECT_EQ(aurora->Write(conn, 0xB3DE, record), -EIO);
    // A vanished server gives out no connection: 0 is the number that stands for none.
    EXPECT_EQ(aurora->OpenSession("X", "y", kSessionNetWare), 0u);
    aurora->SetFaults(Faults{});
    // The same read that failed under failReads and vanished works again as soon as the faults are
    // cleared.
    EXPECT_EQ(aurora->Read(conn, 0x1800, out), 4);
}

}  // namespace
}  // namespace nimbrel::sim::test
