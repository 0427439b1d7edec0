// Jukebox requests, their dialog screens, shelf scans and the swap test.
#include "tests/server/engine_test_support.h"

namespace nimbrel::sim::test {
namespace {

// The helpers build request records field by field, the first argument of each field call being
// its byte offset, and read the answer from a fixed window. Requests count jukeboxes, shelves and
// drives from 1, while the engine's own lists count from 0.
class JukeboxRequests : public DefaultScenario {
protected:
    // In these tests status is 1 while a sequence is still running and 0 once its final dialog is
    // reached. The value is the number shown for "%u", such as the jukebox or the shelf.
    struct Screen { std::uint32_t dialog; std::uint32_t status; std::uint16_t value; };
    Screen StatusRecord() {
        Bytes r = Admin().ReadAt(0xF000, 16);
        return {GetU32(r, 0), GetU32(r, 4), GetU16(r, 8)};
    }
    // Answers the waiting dialog as an operator would. The key text fills 10 bytes from offset 6,
    // the rest of the 16-byte record, and the first word of the answer is the status.
    std::uint32_t Key(const std::string& key) {
        Client a = Admin();
        a.Send(0xF400, Instr(16, 0xF400).Text(6, 10, key));
        return GetU32(a.ReadAt(0x0800, 12), 0);
    }
    std::uint32_t Mount(std::uint32_t jukebox) {
        return Admin().Status(0xE800, Instr(24, 0xE800, 1).U32(8, jukebox));
    }
    // Returns the number of the volume that was mounted and the word after it. This record has the
    // jukebox at offset 6, whereas mount and the other commands have it at 8.
    std::pair<std::uint32_t, std::uint32_t> MountedIndex(std::uint32_t jukebox) {
        Client a = Admin();
        a.Send(0xE800, Instr(18, 0xE800, 2).U32(6, jukebox));
        Bytes r = a.ReadAt(0x0800, 8);
        return {GetU32(r, 0), GetU32(r, 4)};
    }
    // The meaning of a12 and a16 depends on the sub-function: shelf and volume for 3 and 4, shelf
    // and drive for 10, the drive alone for 11.
    std::uint32_t Command(std::uint16_t sub, std::uint32_t jukebox, std::uint32_t a12, std::uint32_t a16 = 0) {
        return Admin().Status(0xE800, Instr(24, 0xE800, sub).U32(8, jukebox).U32(12, a12).U32(16, a16), 12);
    }
};

TEST_F(JukeboxRequests, CountAndRecordLayout) {
    Client a = Admin();
    a.Send(0xB7DE, Instr(6, 0xB7DE, 1));
    EXPECT_EQ(GetU32(a.ReadAt(0x2800, 4), 0), 2u);

    // Asks for the record of jukebox 2, which has 6 drives and 400 shelves, at offsets 40 and 42.
    a.Send(0xA3DE, Instr(10, 0xA3DE, 3).U32(6, 2));
    Bytes r = a.ReadAt(0x0800, 296);
    EXPECT_EQ(GetI32(r, 0), 12345);
    EXPECT_EQ(TextAt(r, 8, 16), "OPTI-4000");
    EXPECT_EQ(TextAt(r, 24, 16), "ORIOLE");
    EXPECT_EQ(GetU16(r, 40), 6);
    EXPECT_EQ(GetU16(r, 42), 400);
    EXPECT_EQ(GetU32(r, 176), 0x40000001u);
    // Three tables of 16-bit values start at 180, 196 and 212, 16 bytes apart, so each has room
    // for eight drives. For the sixth drive (d = 5) the entries lie at 190, 206 and 222, and only
    // that one has a 1 in the third table.
    for (int d = 0; d < 6; ++d) {
        EXPECT_EQ(GetU16(r, 180 + 2 * d), 1);
        EXPECT_EQ(GetU16(r, 196 + 2 * d), d + 1);
        EXPECT_EQ(GetU16(r, 212 + 2 * d), d == 5 ? 1 : 0);
    }
    EXPECT_EQ(GetU16(r, 228), 7);
    EXPECT_EQ(GetU16(r, 230), 2);

    a.Send(0xA3DE, Instr(10, 0xA3DE, 3).U32(6, 1));
    r = a.ReadAt(0x0800, 296);
    EXPECT_EQ(GetI32(r, 0), -1);
    EXPECT_EQ(GetU16(r, 40), 2);
    // Jukebox 1 has 6 and 7 where jukebox 2 starts at 1, so this table is not simply the position
    // of the drive.
    EXPECT_EQ(GetU16(r, 196), 6);
    EXPECT_EQ(GetU16(r, 198), 7);
}

TEST_F(JukeboxRequests, MountWalksTheDialogScreensOnTheClock) {
    // Only growth is checked later, not a fixed number of events per mount.
    const std::uint32_t events = aurora->EventCounter();
    ASSERT_EQ(Mount(1), 0u);
    // Insert: waits for the operator, "%u" = the jukebox.
    Screen s = StatusRecord();
    EXPECT_EQ(s.dialog, 1u);
    EXPECT_EQ(s.status, 1u);
    EXPECT_EQ(s.value, 1);
    // A minute passes without effect: the insert dialog has no time limit and moves on only with a
    // key.
    clock.Advance(60000);
    EXPECT_EQ(StatusRecord().dialog, 1u);
    EXPECT_EQ(Key("%c"), 0u);
    // Loading and reading inform and pass by themselves; "%u" = shelf 3, the first free one.
    s = StatusRecord();
    EXPECT_EQ(s.dialog, 2u);
    EXPECT_EQ(s.status, 1u);
    EXPECT_EQ(s.value, 3);
    // Loading takes 3000 ms and reading another 3000, which leads from dialog 2 through 3 to the
    // final 5.
    clock.Advance(3000);
    EXPECT_EQ(StatusRecord().dialog, 3u);
    clock.Advance(3000);
    s = StatusRecord();
    EXPECT_EQ(s.dialog, 5u);  // mounted, final
    EXPECT_EQ(s.status, 0u);
    EXPECT_GT(aurora->EventCounter(), events);

    auto [volume, more] = MountedIndex(1);
    EXPECT_EQ(more, 0u);
    auto v = aurora->FindVolume(static_cast<std::uint16_t>(volume));
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->name, "NEWDISC1");
    EXPECT_EQ(v->shelf, 3);
    // The request said jukebox 1; the volume holds the index counted from 0.
    EXPECT_EQ(v->jukeboxIndex, 0);
    EXPECT_TRUE(v->mounted);
    EXPECT_EQ(Key("%c"), static_cast<std::uint32_t>(kWrongDialog));  // nothing waits now
}

// A server of its own is built here because the scenario's jukebox has a disc waiting, and this
// test needs a mount that finds none.
TEST_F(JukeboxRequests, AnEmptyMailSlotAsksForRetryUntilCancelled) {
    ServerSpec spec;
    spec.name = "SOLO";
    spec.screensText = DefaultScreensText();
    Jukebox jb;
    jb.drives.resize(1);
    jb.shelves.resize(2);
    spec.jukeboxes.push_back(jb);
    ServerEngine solo(spec, clock);
    Client a(solo, 0);
    ASSERT_EQ(a.Status(0xE800, Instr(24, 0xE800, 1).U32(8, 1)), 0u);
    a.Send(0xF400, Instr(16, 0xF400).Text(6, 10, "%c"));
    // Covers loading and reading at 3000 ms each. With no disc to read the sequence stops at
    // dialog 4, still running and waiting for a key.
    clock.Advance(6000);
    Bytes r = a.ReadAt(0xF000, 16);
    EXPECT_EQ(GetU32(r, 0), 4u);  // retry
    EXPECT_EQ(GetU32(r, 4), 1u);
    a.Send(0xF400, Instr(16, 0xF400).Text(6, 10, "%r"));
    // A retry goes back to reading, dialog 3, and does not load again, so 3000 ms are enough to
    // fail a second time.
    EXPECT_EQ(GetU32(a.ReadAt(0xF000, 16), 0), 3u);  // reading again
    clock.Advance(3000);
    EXPECT_EQ(GetU32(a.ReadAt(0xF000, 16), 0), 4u);
    // The retry dialog does not accept "%c". The refusal leaves it open, and "%a" can still cancel
    // it.
    EXPECT_EQ(a.Status(0xF400, Instr(16, 0xF400).Text(6, 10, "%c")), static_cast<std::uint32_t>(kBadRequest));
    a.Send(0xF400, Instr(16, 0xF400).Text(6, 10, "%a"));
    r = a.ReadAt(0xF000, 16);
    EXPECT_EQ(GetU32(r, 0), 6u);  // cancelled, final
    EXPECT_EQ(GetU32(r, 4), 0u);
    a.Send(0xE800, Instr(18, 0xE800, 2).U32(6, 1));
    EXPECT_EQ(a.ReadAt(0x0800, 8), Bytes(8, 0));  // nothing was mounted
}

TEST_F(JukeboxRequests, ReplaceEjectsTheOldDiscAndMountsTheNext) {
    // Sub-function 4 with jukebox 1, shelf 2 and volume 9.
    ASSERT_EQ(Command(4, 1, 2, 9), 0u);  // ARCHIVE2 on shelf 2
    EXPECT_EQ(StatusRecord().dialog, 7u);
    clock.Advance(3000);
    // The old volume disappears when the ejection ends, before the operator is asked for the new
    // disc.
    EXPECT_FALSE(aurora->FindVolume(9).has_value());
    Screen s = StatusRecord();
    EXPECT_EQ(s.dialog, 1u);
    ASSERT_EQ(Key("%c"), 0u);
    clock.Advance(6000);
    auto [volume, more] = MountedIndex(1);
    auto v = aurora->FindVolume(static_cast<std::uint16_t>(volume));
    ASSERT_TRUE(v.has_value());
    // The new disc takes the shelf that was just emptied, not shelf 3, which a plain mount would
    // choose.
    EXPECT_EQ(v->shelf, 2);
    EXPECT_EQ(v->name, "NEWDISC1");
}

TEST_F(JukeboxRequests, DismountFromAJukeboxKeepsTheDiscOnItsShelf) {
    // The record has no answer to read; its effect shows on the clock.
    Admin().Send(0xE800, Instr(24, 0xE800, 3).U32(8, 2).U32(12, 1).U32(16, 10));
    // Dialog 8 shows the dismount in progress and 9 its end, 3000 ms later. The volume stays known
    // to the server, only no longer mounted.
    EXPECT_EQ(StatusRecord().dialog, 8u);
    clock.Advance(3000);
    EXPECT_EQ(StatusRecord().dialog, 9u);
    EXPECT_FALSE(aurora->FindVolume(10)->mounted);
    // Index 1 is jukebox 2, index 0 its shelf 1.
    EXPECT_TRUE(aurora->Jukeboxes()[1].shelves[0].hasDisc);
}

TEST_F(JukeboxRequests, CommandRefusals) {
    // These rows have to leave the jukebox unchanged, since the moves after the loop start from
    // empty drives and full shelves 5 and 6.
    struct Case { std::uint16_t sub; std::uint32_t jukebox, a12, a16; Status expected; const char* what; } cases[] = {
        {1, 3, 0, 0, kNoSuchJukebox, "mount on no jukebox"},
        {3, 1, 2, 8, kNoSuchVolume, "volume not on that shelf"},
        {4, 1, 1, 8, kVolumeInUse, "ARCHIVE1 is in use"},
        {10, 1, 4, 1, kShelfEmpty, "empty shelf"},
        {10, 1, 101, 1, kNoSuchShelf, "shelf beyond 100"},
        {10, 1, 5, 3, kNoSuchDrive, "drive beyond 2"},
        {11, 1, 1, 0, kDriveEmpty, "nothing in drive 1"},
        {9, 1, 0, 0, kBadRequest, "unknown sub-function"},
    };
    const std::uint32_t reader = aurora->OpenSession("JOHN", "127.0.0.9", kSessionNetWare);
    // Volume 8 is ARCHIVE1; without this reader the replace in the third row would not be refused
    // as in use.
    aurora->SetVolumesInUse(reader, {8});
    for (const auto& c : cases) {
        EXPECT_EQ(Command(c.sub, c.jukebox, c.a12, c.a16), static_cast<std::uint32_t>(c.expected)) << c.what;
    }
    // The order matters from here on: shelf 5's disc goes into drive 1, which makes the drive
    // occupied and the shelf empty for the next two commands, until sub-function 11 clears the
    // drive.
    EXPECT_EQ(Command(10, 1, 5, 1), 0u);
    EXPECT_EQ(Command(10, 1, 6, 1), static_cast<std::uint32_t>(kDriveOccupied));
    EXPECT_EQ(Command(10, 1, 5, 2), static_cast<std::uint32_t>(kShelfEmpty));  // its disc is in drive 1
    EXPECT_EQ(Command(11, 1, 1), 0u);
    ASSERT_EQ(Mount(1), 0u);
    // The first mount still waits at its insert dialog, and that is enough to keep the jukebox
    // busy.
    EXPECT_EQ(Mount(1), static_cast<std::uint32_t>(kJukeboxBusy));
}

// ---- Shelf scans ----

Bytes ScanStatus(Client& a, std::uint32_t jukebox, std::uint16_t first, std::uint16_t last) {
    // Asks for the results of the shelves from first to last. The answer holds one byte per shelf,
    // starting with the first one asked for, in a block of 160, followed by a status word at
    // offset 160.
    a.Send(0xE400, Instr(20, 0xE400, 2).U32(8, jukebox).U16(12, first).U16(14, last));
    return a.ReadAt(0xEC00, 168);
}

TEST_F(JukeboxRequests, ShelfScanReportsEachShelfAsTheClockMoves) {
    Client a = Admin();
    // Makes shelf 2 report 10, a disc that is in a drive, instead of 0.
    Command(10, 1, 2, 1);  // ARCHIVE2's disc into drive 1
    ASSERT_EQ(a.Status(0xE400, Instr(20, 0xE400).U32(8, 1).U16(12, 1).U16(14, 10), 12), 0u);
    Bytes r = ScanStatus(a, 1, 1, 10);
    // 255 marks a shelf that the scan has not reached yet.
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 10), Bytes(10, 255));
    EXPECT_EQ(GetU32(r, 160), 0u);
    // This scan takes one shelf per 1000 ms: four are known after 4000 ms and all ten after
    // another 6000.
    clock.Advance(4000);
    r = ScanStatus(a, 1, 1, 10);
    const Bytes afterFour = {0, 10, 4, 4, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 10), afterFour);
    clock.Advance(6000);
    r = ScanStatus(a, 1, 1, 10);
    // 0 disc, 10 disc in a drive, 4 empty, 33 the scenario's error on shelf 9.
    const Bytes done = {0, 10, 4, 4, 0, 0, 4, 4, 33, 4};
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 10), done);
}

TEST_F(JukeboxRequests, ShelfScanAbortAndBatchesOf160) {
    Client a = Admin();
    // A scan may cover all 400 shelves in one request; only the results are fetched in batches of
    // at most 160 here.
    ASSERT_EQ(a.Status(0xE400, Instr(20, 0xE400).U32(8, 2).U16(12, 1).U16(14, 400), 12), 0u);
    clock.Advance(2000);
    Bytes r = ScanStatus(a, 2, 1, 160);
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 3), (Bytes{0, 4, 255}));  // PHOTOS, empty, not yet
    EXPECT_EQ(a.Status(0xE400, Instr(20, 0xE400, 3).U32(8, 2), 12), 0u);
    r = ScanStatus(a, 2, 1, 160);
    // Shelves the scan did not reach answer as they are: PATENTS on 3, BACKUP7 on 7.
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 8), (Bytes{0, 4, 0, 4, 4, 4, 0, 4}));
    clock.Advance(10000);
    EXPECT_EQ(ScanStatus(a, 2, 1, 160)[7], 4);  // and nothing moves after the abort
    // Shelves 321 to 400 make 80 results, so r[79] is shelf 400 and r[80] already lies outside the
    // range.
    r = ScanStatus(a, 2, 321, 400);
    EXPECT_EQ(r[79], 4);
    EXPECT_EQ(r[80], 255);  // beyond the batch asked for
    struct Case { std::uint32_t jukebox; std::uint16_t first, last; Status expected; } bad[] = {
        {3, 1, 2, kNoSuchJukebox}, {1, 0, 2, kNoSuchShelf}, {1, 5, 4, kNoSuchShelf}, {1, 1, 101, kNoSuchShelf}};
    // Starting a scan and asking for its results refuse the same ranges with the same code: an
    // unknown jukebox, shelf 0, a last shelf before the first, and one beyond the jukebox's 100.
    for (auto c : bad) {
        EXPECT_EQ(a.Status(0xE400, Instr(20, 0xE400).U32(8, c.jukebox).U16(12, c.first).U16(14, c.last), 12),
                  static_cast<std::uint32_t>(c.expected));
        EXPECT_EQ(GetU32(ScanStatus(a, c.jukebox, c.first, c.last), 160), static_cast<std::uint32_t>(c.expected));
    }
}

// ---- Swap test ----

TEST_F(JukeboxRequests, SwapTestWritesAGrowingFileOnTheShare) {
    Client a = Admin();
    a.Send(0xF800, Instr(16, 0xF800).U32(8, 1));
    Bytes start = a.ReadAt(0x0800, 60);
    ASSERT_EQ(GetI32(start, 0), 0);
    // The answer names the file in server notation; the share lists the same file as
    // JBTEST/JB1.LOG.
    EXPECT_EQ(TextAt(start, 4, 48), "SYS:JBTEST\\JB1.LOG");

    // Reads the file length at offset 4 and the number of finished cycles at offset 8.
    auto status = [&] {
        a.Send(0xF800, Instr(16, 0xF800, 1).U32(8, 1));
        Bytes r = a.ReadAt(0x0800, 20);
        return std::pair<std::uint32_t, std::uint32_t>{GetU32(r, 4), GetU32(r, 8)};
    };
    auto [length0, cycles0] = status();
    EXPECT_EQ(cycles0, 0u);
    // The reported length has to agree with the real file, also before the first cycle is
    // finished.
    EXPECT_EQ(aurora->ShareFileContent("JBTEST/JB1.LOG")->size(), length0);
    std::vector<std::string> paths;
    for (const auto& f : aurora->ShareFiles()) paths.push_back(f.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"ADMIN/SCREENS.TXT", "JBTEST/JB1.LOG"}));
    // A cycle takes 2000 ms, so 6000 ms give three.
    clock.Advance(6000);
    auto [length1, cycles1] = status();
    EXPECT_EQ(cycles1, 3u);
    // Share paths are found regardless of case.
    const std::string text = *aurora->ShareFileContent("jbtest/jb1.log");
    EXPECT_EQ(text.size(), length1);
    EXPECT_NE(text.find("Cycle 3: "), std::string::npos);

    EXPECT_EQ(a.Status(0xF800, Instr(16, 0xF800, 2).U32(8, 1), 20), 0u);
    clock.Advance(60000);
    EXPECT_EQ(status().second, 3u);  // stopped: the file rests
    // Stopping twice is refused: the second request finds no test running.
    EXPECT_EQ(a.Status(0xF800, Instr(16, 0xF800, 2).U32(8, 1), 20), static_cast<std::uint32_t>(kNothingRunning));
}

TEST_F(JukeboxRequests, SwapTestFileWrapsAtItsCapacity) {
    ServerSpec spec;
    spec.name = "SOLO";
    // Small enough for the lines of 20 cycles to overflow it, so that writing has to start again
    // at the beginning.
    spec.swapFileCapacity = 200;
    Jukebox jb;
    jb.drives.resize(1);
    jb.shelves.resize(3);
    // Two discs for one drive. The start is accepted here, whereas jukebox 2 with 3 discs for 6
    // drives is refused below.
    jb.shelves[0].hasDisc = jb.shelves[1].hasDisc = true;
    spec.jukeboxes.push_back(jb);
    ServerEngine solo(spec, clock);
    Client a(solo, 0);
    a.Send(0xF800, Instr(16, 0xF800).U32(8, 1));
    ASSERT_EQ(GetI32(a.ReadAt(0x0800, 60), 0), 0);
    clock.Advance(2000 * 20);
    a.Send(0xF800, Instr(16, 0xF800, 1).U32(8, 1));
    // After a wrap the file stays at 200 bytes, so this field tells where the next line goes and
    // no longer how long the file is.
    const std::uint32_t position = GetU32(a.ReadAt(0x0800, 20), 4);
    const std::string file = *solo.ShareFileContent("JBTEST/JB1.LOG");
    EXPECT_EQ(file.size(), 200u);
    EXPECT_LE(position, 200u);
    // The newest line ends at the write position.
    EXPECT_EQ(file.substr(position - 2, 2), "\r\n");
    // Finding the text in one piece shows that the newest line was not split between the end and
    // the start of the file.
    EXPECT_NE(file.find("Cycle 20:"), std::string::npos);
}

TEST_F(JukeboxRequests, SwapTestRefusals) {
    Client a = Admin();
    // Returns only the result code: 0 when the test starts, otherwise the reason for the refusal.
    auto start = [&](std::uint32_t jukebox) {
        a.Send(0xF800, Instr(16, 0xF800).U32(8, jukebox));
        return GetI32(a.ReadAt(0x0800, 60), 0);
    };
    EXPECT_EQ(start(3), kSwapJukeboxError);
    EXPECT_EQ(start(2), kSwapMountError);  // 3 discs for 6 drives
    // Someone else with files on a jukebox disc.
    ServerSpec spec;
    spec.name = "SOLO";
    Jukebox jb;
    jb.drives.resize(1);
    jb.shelves.resize(3);
    jb.shelves[0].hasDisc = jb.shelves[1].hasDisc = true;
    spec.jukeboxes.push_back(jb);
    Volume v;
    v.number = 1;
    v.name = "DISC";
    v.shelf = 1;
    spec.volumes.push_back(v);
    Session other;
    other.connectionNumber = 5;
    other.userName = "MARY";
    // Ties the session to volume 1, the disc on shelf 1. This use of a disc makes the start fail
    // until session 5 is closed.
    other.volumesInUse = {1};
    spec.sessions.push_back(other);
    ServerEngine solo(spec, clock);
    Client b(solo, 0);
    b.Send(0xF800, Instr(16, 0xF800).U32(8, 1));
    EXPECT_EQ(GetI32(b.ReadAt(0x0800, 60), 0), kSwapUsersConnected);
    solo.CloseSession(5);
    b.Send(0xF800, Instr(16, 0xF800).U32(8, 1));
    // The same request succeeds once the session is gone, so the refusal left nothing behind that
    // would block a later start.
    EXPECT_EQ(GetI32(b.ReadAt(0x0800, 60), 0), 0);
}

}  // namespace
}  // namespace nimbrel::sim::test
