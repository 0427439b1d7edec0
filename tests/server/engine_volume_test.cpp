// Volume and Mirrorplex requests against their record layouts.
#include "tests/server/engine_test_support.h"

namespace nimbrel::sim::test {
namespace {

using VolumeRequests = DefaultScenario;

// Sub-function 1 puts 0xA3DE in the command word and the others put 0x1000, although the tests
// write both kinds at 0xA3DE. The volume number is a 16-bit word at offset 6.
Record SelectVolume(std::uint16_t sub, std::uint16_t number) {
    return Instr(10, sub == 1 ? 0xA3DE : 0x1000, sub).U16(6, number);
}

// Two steps in a fixed order: the write chooses the volume, then the read at 0x1000 fetches its
// 62-byte record. Each call selects again, so a result doesn't depend on what was selected before.
Bytes VolumeInfo(Client& a, std::uint16_t number) {
    a.Send(0xA3DE, SelectVolume(0, number));
    return a.ReadAt(0x1000, 62);
}

// A page is eight records of 62 bytes, 496 in all, and then one word at offset 496, which makes
// 498. That word is the number to start the next page from, or 0 at the end. Here the first page
// answers 9 and the second, asked from 9, answers 0.
TEST_F(VolumeRequests, PagesOfEightWalkedByMoreFlag) {
    Client a = Admin();
    std::vector<std::string> names;
    std::vector<std::uint16_t> moreFlags;
    std::uint16_t first = 0;
    // The limit of five pages ends the loop even if the word at 496 never becomes 0, so such an
    // error shows as a failed comparison and not as a hang.
    do {
        a.Send(0xA3DE, SelectVolume(1, first));
        Bytes page = a.ReadAt(0x1000, 498);
        // A slot without a volume has a zero as the first byte of its name, at slot * 62 + 8, and
        // is passed over. For slot 7 that byte is at 442.
        for (int slot = 0; slot < 8; ++slot)
            if (page[slot * 62 + 8] != 0) names.push_back(TextAt(page, slot * 62 + 8, 32));
        first = GetU16(page, 496);
        moreFlags.push_back(first);
    } while (first > 0 && moreFlags.size() < 5);
    EXPECT_EQ(moreFlags, (std::vector<std::uint16_t>{9, 0}));
    // Thirteen names for numbers up to 14: number 12 is dismounted, so its name LEGACY must not
    // turn up.
    EXPECT_EQ(names, (std::vector<std::string>{"SYS", "DATA", "ALLDISCS", "REFLIB", "REFLIB2", "MANUALS", "ATLAS",
                                               "ARCHIVE1", "ARCHIVE2", "PHOTOS", "PATENTS", "BIGMAP", "OLDREF"}));
}

TEST_F(VolumeRequests, VolumeRecordFieldsStandAtTheirOffsets) {
    Client a = Admin();
    struct Case { std::uint16_t number; std::size_t offset; std::uint16_t value; const char* what; } cases[] = {
        {5, 0, 2, "DeviceType CD-ROM"},   {5, 6, 0, "DriveRole slave"},   {5, 42, 4, "MasterUnit"},
        {5, 40, 5, "VolumeNumber"},       {4, 6, 1, "DriveRole master"},  {6, 0, 18, "DeviceType 18"},
        {6, 4, 1, "VolumeFlags (P)"},     {7, 4, 0x20, "held in Mirrorplex"}, {7, 56, 3, "Unit"},
        {8, 0, 22, "WORM"},               {8, 48, 0, "JukeboxIndex from 0"}, {8, 50, 1, "Shelf"},
        {10, 48, 1, "second jukebox"},    {9, 52, 1, "VolumeAux busy"},  {3, 0, 4, "Virtual"},
    };
    // Each case selects its own volume first, so rows can be added or moved freely. The text in
    // the last column is only printed on a failure.
    for (const auto& c : cases) EXPECT_EQ(GetU16(VolumeInfo(a, c.number), c.offset), c.value) << c.what;
    EXPECT_EQ(TextAt(VolumeInfo(a, 4), 8, 32), "REFLIB");
}

// After one selection the same 62-byte record can be read at 0x0800 as well as at 0x1000.
// Sub-function 2 asks for the path instead: a DOS volume answers its drive and folder, the CD-ROM
// volume its own name followed by a colon and backslash.
TEST_F(VolumeRequests, NameIsAnsweredInTheResultAreaAndPathAt0x1000) {
    Client a = Admin();
    a.Send(0xA3DE, SelectVolume(0, 6));
    EXPECT_EQ(TextAt(a.ReadAt(0x0800, 62), 8, 32), "MANUALS");
    a.Send(0xA3DE, SelectVolume(2, 2));
    EXPECT_EQ(TextAt(a.ReadAt(0x1000, 256), 0, 256), "D:\\DATA");
    a.Send(0xA3DE, SelectVolume(2, 4));
    EXPECT_EQ(TextAt(a.ReadAt(0x1000, 256), 0, 256), "REFLIB:\\");
    a.Send(0xA3DE, SelectVolume(0, 12));  // dismounted: an empty slot
    // An empty slot is a full-length answer of zeros, not a failed read, so a client has to look
    // at the name to notice it.
    EXPECT_EQ(a.ReadAt(0x0800, 62), Bytes(62, 0));
}

// The first word agrees with the thirteen names that the page walk finds. No selection is written
// before this read.
TEST_F(VolumeRequests, CountOfMountedVolumes) {
    Bytes r = Admin().ReadAt(0x2400, 8);
    EXPECT_EQ(GetU32(r, 0), 13u);
    EXPECT_EQ(GetU32(r, 4), 64u);
}

// The new name has 32 bytes, from offset 10 to 41. Text leaves what it doesn't fill at zero, so an
// empty name goes out as 32 zero bytes.
Record Rename(std::uint16_t number, const std::string& field) {
    return Instr(50, 0x97DE).U32(6, number).Text(10, 32, field);
}

TEST_F(VolumeRequests, RenameMarksRAndAnEmptyNameTakesItBack) {
    Client a = Admin();
    // The session has to go first: with its files still open the rename would answer kVolumeInUse,
    // as RenameRefusals shows for the same volume.
    aurora->CloseSession(3);  // JOHN had files open on MANUALS
    const std::uint32_t events = aurora->EventCounter();
    // The colon belongs to the request only. The name reads back without it.
    EXPECT_EQ(a.Status(0x97DE, Rename(6, "HANDBOOK:")), 0u);
    Bytes r = VolumeInfo(a, 6);
    EXPECT_EQ(TextAt(r, 8, 32), "HANDBOOK");
    // The value 8 replaces the volume's own flag 1 and isn't added to it, which would give 9.
    // Taking the name back restores the 1.
    EXPECT_EQ(GetU16(r, 4), 8);  // (R)
    EXPECT_EQ(aurora->EventCounter(), events + 1);
    EXPECT_EQ(a.Status(0x97DE, Rename(6, "")), 0u);
    r = VolumeInfo(a, 6);
    EXPECT_EQ(TextAt(r, 8, 32), "MANUALS");
    EXPECT_EQ(GetU16(r, 4), 1);  // its own flags again
    // Taking a name back counts as an event too, so a watcher of the counter notices both changes.
    EXPECT_EQ(aurora->EventCounter(), events + 2);
}

TEST_F(VolumeRequests, RenameRefusals) {
    Client a = Admin();
    // Without this, volume 4 would be in use, and its rows could not show that the name alone is
    // the reason for the answer.
    aurora->CloseSession(2);  // MARY used REFLIB
    struct Case { std::uint16_t number; const char* field; Status expected; } cases[] = {
        {4, "DATA:", kVolumeExists},     // another volume's name
        {4, "::", kBadName},             // nothing before the colon
        {4, "TWO WORDS:", kBadName},
        {9, "BUSY:", kVolumeInUse},      // VolumeAux is not 0
        {6, "INUSE:", kVolumeInUse},     // JOHN has files open on MANUALS
        {12, "DISMOUNTED:", kNoSuchVolume},
        {4, "reflib1:", kDone},          // upper-cased on the server
    };
    // The rows run in order on one engine. The accepted rename stands last because it changes the
    // name of volume 4, which the check below then reads.
    for (const auto& c : cases) EXPECT_EQ(a.Status(0x97DE, Rename(c.number, c.field)), static_cast<std::uint32_t>(c.expected)) << c.field;
    EXPECT_EQ(TextAt(VolumeInfo(a, 4), 8, 32), "REFLIB1");
}

TEST_F(VolumeRequests, RenameDismountedVolume) {
    Client a = Admin();
    // This request finds the volume by its old name at offset 6 and not by number. The new name
    // follows at 38, and 38 + 32 gives the record size of 70.
    Record rec = Instr(70, 0xD7DE).Text(6, 32, "LEGACY:").Text(38, 32, "OLDCDR:");
    EXPECT_EQ(a.Status(0xD7DE, rec), 0u);
    // The engine is asked directly, since a dismounted volume answers a client with an empty slot
    // and its name can't be read that way.
    EXPECT_EQ(aurora->FindVolume(12)->name, "OLDCDR");
    // Only dismounted volumes go by their old name.
    EXPECT_EQ(a.Status(0xD7DE, Instr(70, 0xD7DE).Text(6, 32, "DATA:").Text(38, 32, "X:")),
              static_cast<std::uint32_t>(kNoSuchVolume));
}

TEST_F(VolumeRequests, DismountThenTheNameReadsBackEmpty) {
    Client a = Admin();
    const std::uint32_t events = aurora->EventCounter();
    // The status alone isn't the whole check: the name is read again afterwards and must be empty,
    // and the event counter must have moved by exactly one.
    EXPECT_EQ(a.Status(0x9BDE, Instr(12, 0x9BDE).U32(6, 7)), 0u);
    a.Send(0xA3DE, SelectVolume(0, 7));
    EXPECT_EQ(TextAt(a.ReadAt(0x0800, 62), 8, 32), "");
    EXPECT_EQ(aurora->EventCounter(), events + 1);
    // In use, SYS, or gone: refused, and the name still reads back.
    EXPECT_EQ(a.Status(0x9BDE, Instr(12, 0x9BDE).U32(6, 6)), static_cast<std::uint32_t>(kVolumeInUse));
    // SYS is refused even with the word at offset 10 set to 1, which the other requests here leave
    // at 0.
    EXPECT_EQ(a.Status(0x9BDE, Instr(12, 0x9BDE).U32(6, 1).U16(10, 1)), static_cast<std::uint32_t>(kVolumeInUse));
    // Volume 7 went in the first step, so asking again finds no such volume.
    EXPECT_EQ(a.Status(0x9BDE, Instr(12, 0x9BDE).U32(6, 7)), static_cast<std::uint32_t>(kNoSuchVolume));
    a.Send(0xA3DE, SelectVolume(0, 6));
    EXPECT_EQ(TextAt(a.ReadAt(0x0800, 62), 8, 32), "MANUALS");
}

// The count is asked for at 0xB7DE and read at 0x2800. The users themselves come one for each
// write and read, and the server remembers the place between calls.
TEST_F(VolumeRequests, UsersOfAVolumeOneAtEachCall) {
    Client a = Admin();
    a.Send(0xB7DE, Instr(10, 0x2800).U32(6, 1));
    EXPECT_EQ(GetU32(a.ReadAt(0x2800, 4), 0), 3u);  // SYS: MARY, JOHN, ADMIN
    std::vector<std::uint32_t> seen;
    // Four calls for three users: the fourth must give the first user again, which shows that the
    // end of the list starts a new round without an empty answer between.
    for (int i = 0; i < 4; ++i) {
        a.Send(0xBBDE, Instr(10, 0xBBDE).U32(6, 1));
        Bytes r = a.ReadAt(0x2C00, 118);
        seen.push_back(GetU32(r, 0));
    }
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{conn, 2, 3, conn}));  // then a new round
    a.Send(0xB7DE, Instr(10, 0x2800).U32(6, 4));
    EXPECT_EQ(GetU32(a.ReadAt(0x2800, 4), 0), 1u);
    a.Send(0xBBDE, Instr(10, 0xBBDE).U32(6, 4));
    EXPECT_EQ(TextAt(a.ReadAt(0x2C00, 118), 10, 48), "MARY");
}

// Connection 2 uses SYS and REFLIB. The first word is 1 while another volume follows and 0 with
// the last one, so the calls give 1, 0 and then 1 again as the round restarts.
TEST_F(VolumeRequests, VolumesOfAUserWithTheMoreWord) {
    Client a = Admin();
    std::vector<std::pair<std::uint16_t, std::string>> seen;
    for (int i = 0; i < 3; ++i) {
        a.Send(0xCFDE, Instr(10, 0xCFDE).U32(6, 2));
        Bytes r = a.ReadAt(0x3000, 64);
        seen.push_back({GetU16(r, 0), TextAt(r, 10, 32)});
        // Even calls return SYS, number 1 and type 1. Odd calls return REFLIB, number 4 and type
        // 2.
        EXPECT_EQ(GetU16(r, 42), i % 2 == 0 ? 1 : 4);  // VolumeNumber
        EXPECT_EQ(GetU16(r, 2), i % 2 == 0 ? 1 : 2);   // DeviceType
    }
    using P = std::pair<std::uint16_t, std::string>;
    EXPECT_EQ(seen, (std::vector<P>{P{1, "SYS"}, P{0, "REFLIB"}, P{1, "SYS"}}));
    // A connection that isn't there answers 64 zero bytes, so its more word is 0 as well and a
    // client's loop ends.
    a.Send(0xCFDE, Instr(10, 0xCFDE).U32(6, 40));
    EXPECT_EQ(a.ReadAt(0x3000, 64), Bytes(64, 0));
}

// The first word is 0 when the record holds a trustee. STAFF is the only one on REFLIB, so reading
// again without a new write must give something other than 0.
TEST_F(VolumeRequests, VolumeTrusteesBySequence) {
    Client a = Admin();
    a.Send(0xD3DE, Instr(46, 0xD3DE, 1).Text(6, 32, "REFLIB\\"));
    Bytes r = a.ReadAt(0x3400, 65);
    EXPECT_EQ(GetU16(r, 0), 0);
    EXPECT_EQ(TextAt(r, 2, 49), "STAFF");
    EXPECT_EQ(GetU16(r, 56), 65);
    EXPECT_NE(GetU16(a.ReadAt(0x3400, 65), 0), 0);  // sequence 0 reads on: no more
}

TEST_F(VolumeRequests, UsedFlagNeedsTheRightName) {
    Client a = Admin();
    EXPECT_EQ(a.Status(0x4000, Instr(44, 0x4000).U32(6, 4).Text(10, 32, "REFLIB:").U16(42, 1)), 0u);
    EXPECT_TRUE(aurora->FindVolume(4)->usedFlag);
    // The refused request asks for the flag to be cleared. The flag still being set afterwards
    // shows that nothing was written before the name was compared.
    EXPECT_EQ(a.Status(0x4000, Instr(44, 0x4000).U32(6, 4).Text(10, 32, "OTHER:").U16(42, 0)),
              static_cast<std::uint32_t>(kNoSuchVolume));
    EXPECT_TRUE(aurora->FindVolume(4)->usedFlag);
}

// ---- Mirrorplex ----

std::uint16_t Mirror(Client& a, std::uint16_t sub, std::uint16_t volume) {
    // The status comes back at the address the request was written to, in the word at offset 10,
    // and not in the result area at 0x0800. Sub-function 0 starts a copy and 2 cancels it.
    a.Send(0xDBDE, Instr(20, 0xDBDE, sub).U32(6, volume));
    return GetU16(a.ReadAt(0xDBDE, 20), 10);
}

// The copy of volume 4 takes 60000 ms on the stepped clock, so 30000 ms give 50 and another 30000
// give 100. Flag 0x40 stands while it runs and gives way to 0x20 at the end.
TEST_F(VolumeRequests, MirrorplexProgressFollowsTheClock) {
    Client a = Admin();
    ASSERT_EQ(Mirror(a, 0, 4), 0);
    Bytes r = VolumeInfo(a, 4);
    EXPECT_EQ(GetU16(r, 4) & 0x40, 0x40);
    EXPECT_EQ(GetI16(r, 54), 0);
    clock.Advance(30000);
    EXPECT_EQ(GetI16(VolumeInfo(a, 4), 54), 50);
    // Only one copy runs at a time: another volume is refused while volume 4 is half done.
    EXPECT_EQ(Mirror(a, 0, 6), kMirrorBusy);
    clock.Advance(30000);
    r = VolumeInfo(a, 4);
    EXPECT_EQ(GetI16(r, 54), 100);
    EXPECT_EQ(GetU16(r, 4), 0x20);  // now held in the Mirrorplex
    EXPECT_EQ(Mirror(a, 0, 4), kMirrorAlready);
    // The copy took its room on drive E: (600 MB in 4 KB clusters).
    Bytes d = a.ReadAt(0xDFDE, 27);
    // A cluster is 8 * 512 = 4096 bytes, so 600 MB take 153600 clusters and 1846400 of the 2000000
    // remain.
    EXPECT_EQ(GetU32(d, 19), 2000000u - 153600u);
}

TEST_F(VolumeRequests, MirrorplexCancelLeavesANegativeProgress) {
    Client a = Admin();
    ASSERT_EQ(Mirror(a, 0, 6), 0);
    clock.Advance(10000);
    // A cancel must name the volume that is being copied. The wrong number leaves the copy
    // running, which is why the next cancel still succeeds.
    EXPECT_EQ(Mirror(a, 2, 4), kNothingRunning);  // not the volume being copied
    EXPECT_EQ(Mirror(a, 2, 6), 0);
    Bytes r = VolumeInfo(a, 6);
    EXPECT_LT(GetI16(r, 54), 0);
    EXPECT_EQ(GetU16(r, 4) & 0x60, 0);
    // Far more time than the copy needed passes, and the progress must stay negative: a cancelled
    // copy doesn't go on with the clock.
    clock.Advance(60000);
    EXPECT_LT(GetI16(VolumeInfo(a, 6), 54), 0);
}

TEST_F(VolumeRequests, MirrorplexRefusals) {
    Client a = Admin();
    struct Case { std::uint16_t volume; std::uint16_t expected; } cases[] = {
        {7, kMirrorAlready},  // ATLAS is held in the Mirrorplex
        {14, kVolumeExists},  // OLDREF's folder is already on E:
        {13, kMirrorNoSpace}, // 90000 MB
        {2, kBadRequest},     // DOS
        {3, kBadRequest},     // virtual
        {5, kBadRequest},     // a slave
        {99, kNoSuchVolume},
    };
    // No row may start a copy, or the rows after it would answer kMirrorBusy. On size, E: has
    // 2000000 free clusters of 4 KB, about 7800 MB, far below 90000.
    for (auto c : cases) EXPECT_EQ(Mirror(a, 0, c.volume), c.expected) << "volume " << c.volume;
    EXPECT_EQ(GetU16(VolumeInfo(a, 14), 4) & 0x40, 0);
}

TEST_F(VolumeRequests, MirrorDriveLettersAndSizes) {
    Client a = Admin();
    Bytes d = a.ReadAt(0xDFDE, 27);
    // Bit 0 stands for A:, so E: is bit 4 and F: is bit 5.
    EXPECT_EQ(GetU32(d, 6), (1u << 4) | (1u << 5));  // E: and F:
    EXPECT_EQ(d[10], 'E');
    EXPECT_EQ(GetU32(d, 11), 8u);
    EXPECT_EQ(GetU32(d, 15), 512u);
    EXPECT_EQ(GetU32(d, 23), 4000000u);
    // Writing a letter at offset 6 chooses the drive for later reads and copies. The status is
    // read at 0xDBDE, the same place Mirror uses.
    a.Send(0xDFDE, Instr(27, 0xDFDE).U32(6, 'F'));
    EXPECT_EQ(GetU16(a.ReadAt(0xDBDE, 20), 10), 0);
    d = a.ReadAt(0xDFDE, 27);
    EXPECT_EQ(d[10], 'F');
    EXPECT_EQ(GetU32(d, 11), 16u);
    // The same volume fits on E: in the progress test, so this answer also shows that a copy goes
    // to the chosen drive.
    EXPECT_EQ(Mirror(a, 0, 4), kMirrorNoSpace);  // 600 MB do not fit on F:
    a.Send(0xDFDE, Instr(27, 0xDFDE).U32(6, 'Q'));
    EXPECT_NE(GetU16(a.ReadAt(0xDBDE, 20), 10), 0);
}

}  // namespace
}  // namespace nimbrel::sim::test
