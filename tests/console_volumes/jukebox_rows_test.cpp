// Rows of GridJukeboxes, the page walk of the volume list and
// the relay of the server's dialog screens.
#include <gtest/gtest.h>

#include "common/texts.h"
#include "common/trace.h"
#include "console/volumes/jukebox_rows.h"
#include "console/volumes/volume_walk.h"
#include "netmgt/dialog_screens.h"
#include "netmgt/jukebox_discs.h"
#include "tests/console_volumes/engine_fixture.h"
#include "tests/console_volumes/volume_texts.h"
#include "tests/support/scripted_ui.h"

namespace nimbrel::console {
namespace {

// One record is reused and altered between steps, so a field set early still counts later. The
// second step changes the drive count but keeps the drive table, and 060 alone is printed.
TEST(JukeboxRows, ModelAndConfiguration) {
    JukeboxRecord r;
    // The ten NULs stand for padding in the record. They must be gone from the model text, which
    // is IdentificationB, a hyphen and then IdentificationA.
    r.IdentificationA = std::string("DC-600") + std::string(10, '\0');
    r.IdentificationB = "KESTREL";
    r.ShelfCount = 100;
    r.DriveCount = 2;
    // A drive code starts with its DriveTableA digit and its DriveTableB digit in hex: 0 and 6
    // give 060, and further down 1 and 0xA give 1A0.
    r.DriveTableB = {6, 7};
    JukeboxRow row = MakeJukeboxRow(r, 1);
    EXPECT_EQ(row.model, "KESTREL-DC-600");
    EXPECT_EQ(row.configuration, "100 Shelves, 2 Drives=060 070, Changer on SCSI board 0, ID 6");
    EXPECT_EQ(row.changerBit, "0");
    EXPECT_FALSE(row.twoLines);

    r.DriveCount = 1;
    // The literal is too large for a signed 32-bit value, so the cast carries the bit pattern
    // over. With the top bit set the changer is described by board, id and LUN, taken in that
    // order from ChangerAddress.
    r.ChangerKind = static_cast<std::int32_t>(0x80000001u);
    r.ChangerAddress = {1, 6, 0};
    row = MakeJukeboxRow(r, 2);
    EXPECT_EQ(row.configuration, "100 Shelves, 1 Drive=060, Changer on board 1, SCSI id 6, LUN 0");
    EXPECT_EQ(row.changerBit, "-1");

    // Six drives are one more than the first line holds: the break comes after the fifth code, the
    // sixth follows on its own line, and twoLines is set.
    r.DriveCount = 6;
    r.DriveTableA = {1, 1, 1, 1, 1, 1};
    r.DriveTableB = {1, 2, 3, 4, 0xA, 0xB};
    r.ChangerKind = 0x40000000;
    r.SerialCheck = 12345;
    r.ChangerAddress = {7, 2, 0};
    row = MakeJukeboxRow(r, 3);
    EXPECT_TRUE(row.twoLines);
    EXPECT_EQ(row.configuration,
              "100 Shelves, 6 Drives=110 120 130 140 1A0\r\n 1B0\r\n, Serial ID=7, COM2-0");
    r.SerialCheck = -1;
    r.ChangerKind = 0x20000000;
    // Cutting at the last comma leaves just the changer's ID, so the wrapped drive list need not
    // be repeated here. The 1 is the first drive's DriveTableB entry; ChangerAddress still holds
    // 7, 2, 0.
    EXPECT_EQ(MakeJukeboxRow(r, 3).configuration.substr(MakeJukeboxRow(r, 3).configuration.rfind(',')),
              ", ID 1");
    EXPECT_NE(MakeJukeboxRow(r, 3).configuration.find("LUN Changer on SCSI board 1"), std::string::npos);
}

// Every kind of changer in both banks: the English bank says exactly what
// nimbrel prints, the Japanese one keeps only numbers and hardware acronyms.
struct ChangerCase {
    const char* name;
    // Unsigned so that 0x80000000u fits in the braces without narrowing; the test casts it when
    // filling the record.
    std::uint32_t kind;
    // With a serial changer, -1 drops the Serial ID part. Another value keeps it, but the number
    // printed comes from ChangerAddress: 9 here still prints ID=2.
    std::int32_t serialCheck;
    std::int16_t drives;
    const char* english;
    const char* japanese;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChangerCase. Failure messages then show the case name instead of raw bytes.
void PrintTo(const ChangerCase& c, std::ostream* out) { *out << c.name; }

class ChangerWordsTest : public ::testing::TestWithParam<ChangerCase> {
protected:
    void SetUp() override { testing::InstallVolumeTexts(); }
    // The bank offset outlives a test, so it is put back even when an expectation fails in
    // Japanese.
    void TearDown() override { SetTextBankOffsetForTests(0); }
};

TEST_P(ChangerWordsTest, InTheBanksWords) {
    const ChangerCase& c = GetParam();
    JukeboxRecord r;
    r.ShelfCount = 50;
    r.DriveCount = c.drives;
    r.DriveTableA = {1, 1};
    r.DriveTableB = {4, 5};
    r.ChangerKind = static_cast<std::int32_t>(c.kind);
    r.SerialCheck = c.serialCheck;
    // Board and serial changers print these numbers. The two SCSI kinds expect board 1, ID 4
    // instead, which are the first drive's entries in tables A and B.
    r.ChangerAddress = {2, 3, 1};
    SetTextBankOffsetForTests(0);
    EXPECT_EQ(MakeJukeboxRow(r, 1, BankJukeboxWords()).configuration, c.english);
    // Without a words argument the row must match the English bank exactly, which ties the
    // built-in wording to the bank's.
    EXPECT_EQ(MakeJukeboxRow(r, 1).configuration, c.english);
    SetTextBankOffsetForTests(kJapaneseBankOffset);
    EXPECT_EQ(MakeJukeboxRow(r, 1, BankJukeboxWords()).configuration, c.japanese);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ChangerWordsTest,
    ::testing::Values(
        ChangerCase{"on_board", 0x80000000u, 0, 1, "50 Shelves, 1 Drive=140, Changer on board 2, SCSI id 3, LUN 1",
                    "棚 50、ドライブ 1 台=140、チェンジャ: ボード 2、SCSI ID 3、LUN 1"},
        ChangerCase{"serial_with_id", 0x40000000u, 9, 2, "50 Shelves, 2 Drives=140 150, Serial ID=2, COM3-1",
                    "棚 50、ドライブ 2 台=140 150、シリアル ID=2、COM3-1"},
        ChangerCase{"serial_without_id", 0x40000000u, -1, 2, "50 Shelves, 2 Drives=140 150, COM3-1",
                    "棚 50、ドライブ 2 台=140 150、COM3-1"},
        ChangerCase{"lun_on_scsi", 0x20000000u, 0, 2, "50 Shelves, 2 Drives=140 150, LUN Changer on SCSI board 1, ID 4",
                    "棚 50、ドライブ 2 台=140 150、LUN チェンジャ: SCSI ボード 1、ID 4"},
        ChangerCase{"on_scsi", 0x01000001u, 0, 2, "50 Shelves, 2 Drives=140 150, Changer on SCSI board 1, ID 4",
                    "棚 50、ドライブ 2 台=140 150、チェンジャ: SCSI ボード 1、ID 4"}),
    [](const ::testing::TestParamInfo<ChangerCase>& info) { return std::string(info.param.name); });

class AgainstAurora : public ::testing::Test {
protected:
    void SetUp() override {
        testing::InstallVolumeTexts();
        SetTextBankOffsetForTests(0);
        ResetTraceForTests();
        // A fatal failure in SetUp keeps the test body from running, so no test talks to a server
        // that did not open. GoogleTest builds a new fixture, and with it a new simulator, for
        // each test.
        ASSERT_TRUE(server.opened);
    }
    testing::AuroraInProcess server;
    testing::ScriptedUi ui;
};

TEST_F(AgainstAurora, TheWalkStopsAtMountedVolumes) {
    std::vector<std::string> names;
    auto add = [&](const VolumeRecord& v) { names.push_back(VolumeNameText(v)); };
    // 13 mounted: two pages.
    VolumeWalk walk = WalkVolumeList(1, 13, add);
    EXPECT_EQ(walk.found, 13);
    EXPECT_EQ(walk.pages, 2);
    EXPECT_EQ(names.front(), "SYS");
    // A count that claims fewer volumes than the pages hold ends the walk early.
    names.clear();
    walk = WalkVolumeList(1, 5, add);
    // The claimed count is reached within the first page, so the second is not fetched.
    EXPECT_EQ(walk.found, 5);
    EXPECT_EQ(walk.pages, 1);
    // One that claims more ends when the pages do.
    names.clear();
    walk = WalkVolumeList(1, 400, add);
    EXPECT_EQ(walk.found, 13);
    EXPECT_FALSE(walk.stoppedOnLoop);
}

TEST_F(AgainstAurora, MountRelaysTheDialogScreensAndAnswersThem) {
    // Stepping the simulator's clock with the two-second wait of each poll.
    struct SteppedClock : DialogClock {
        // A reference to the fixture's clock, so that waiting in the dialog loop moves the
        // simulated server forward: a wait of 2 advances it by 2000 and adds 2 to seconds, with no
        // real time spent.
        sim::ManualClock& clock;
        int seconds = 0;
        explicit SteppedClock(sim::ManualClock& c) : clock(c) {}
        void Wait(int s) override {
            clock.Advance(s * 1000);
            seconds += s;
        }
        int SecondsSinceMidnight() override { return seconds; }
    } stepped(server.clock);
    SetDialogClock(&stepped);
    ASSERT_EQ(NetMgtJBMountDisc(1, 1), 0);
    // Answers are queued before the relay starts, since it runs through to the last screen within
    // one call. They are used in the order queued.
    ui.QueueAnswer(kAnswerOk);  // insert the disc: OK
    ui.QueueAnswer(kAnswerOk);  // mounted
    EXPECT_EQ(HandleJukeboxAccordingToScreens(1, 1), 0);
    // The clock is a local of this test and must be uninstalled before it goes out of scope.
    SetDialogClock(nullptr);
    ASSERT_EQ(ui.Boxes().size(), 2u);
    EXPECT_EQ(ui.Boxes()[0].text, "Insert the disc into the mail slot of jukebox #1 and press OK to load it.");
    EXPECT_EQ(ui.Boxes()[0].style, kStyleInfoOkCancel);
    EXPECT_EQ(ui.Boxes()[1].text, "The disc on shelf 3 has been mounted.");
    // The informing screens went to the wait window.
    ASSERT_FALSE(ui.WaitTexts().empty());
    bool loading = false;
    // Some wait texts may be unset, hence the test of t before find. A result of 0 means the text
    // begins with the phrase, whatever follows it.
    for (const auto& t : ui.WaitTexts()) loading = loading || (t && t->find("Loading the disc onto shelf 3") == 0);
    EXPECT_TRUE(loading);
    std::int32_t volume = 0;
    NetMgtGetJBMountedVolumeIndex(1, 1, volume);
    // Asks the server itself which volume is mounted, so the test does not rest on the dialog
    // texts alone.
    EXPECT_EQ(server.aurora->FindVolume(static_cast<std::uint16_t>(volume))->name, "NEWDISC1");
}

TEST_F(AgainstAurora, AnEmptyMailSlotAsksForRetryAndCancelEndsIt) {
    struct SteppedClock : DialogClock {
        sim::ManualClock& clock;
        int seconds = 0;
        explicit SteppedClock(sim::ManualClock& c) : clock(c) {}
        void Wait(int s) override {
            clock.Advance(s * 1000);
            seconds += s;
        }
        int SecondsSinceMidnight() override { return seconds; }
    } stepped(server.clock);
    SetDialogClock(&stepped);
    // Emptied before the mount starts, so that the first OK finds no disc to read.
    ASSERT_TRUE(server.aurora->LoadMailSlot(1, {}));
    ASSERT_EQ(NetMgtJBMountDisc(1, 1), 0);
    ui.QueueAnswer(kAnswerOk);      // insert
    ui.QueueAnswer(kAnswerRetry);   // cannot read: retry
    ui.QueueAnswer(kAnswerCancel);  // still nothing: cancel
    ui.QueueAnswer(kAnswerOk);      // cancelled
    HandleJukeboxAccordingToScreens(1, 1);
    SetDialogClock(nullptr);
    // One box per answer: insert, cannot read, cannot read again after the retry, and the notice
    // of cancelling.
    ASSERT_EQ(ui.Boxes().size(), 4u);
    EXPECT_EQ(ui.Boxes()[1].style, kStyleInfoRetryCancel);
    EXPECT_EQ(ui.Boxes()[3].text, "The jukebox operation was cancelled.");
}

}  // namespace
}  // namespace nimbrel::console
