// The shelf range typed in the scan dialog and the polls of a running scan.
#include <gtest/gtest.h>

#include "common/error.h"
#include "common/texts.h"
#include "common/trace.h"
#include "console/volumes/shelf_scan.h"
#include "netmgt/jukebox_scan.h"
#include "tests/console_volumes/engine_fixture.h"
#include "tests/console_volumes/volume_texts.h"
#include "tests/support/scripted_ui.h"

namespace nimbrel::console {
namespace {

// Shelf numbers go to the server as typed: their leading whole number,
// whatever the range; only a number beyond the request's 16 bits is refused.
struct TypedCase {
    const char* typed;
    int value;  // -99999: the overflow error
};

class ShelfNumberTypedTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(ShelfNumberTypedTest, SentAsTyped) {
    const TypedCase& c = GetParam();
    // The marker lies outside the 16-bit range, so it cannot be mistaken for a number that a case
    // expects back.
    if (c.value == -99999) {
        try {
            ShelfNumberAsTyped(c.typed);
            // Reached only when nothing was thrown; without it a missing overflow error would pass
            // unnoticed.
            FAIL() << "no overflow for " << c.typed;
        } catch (const RaisedError& e) {
            EXPECT_EQ(e.Number(), 6);
        }
    } else {
        EXPECT_EQ(ShelfNumberAsTyped(c.typed), c.value) << c.typed;
    }
}

// The edges are the point here: 32767 and -32768 still pass, 32768 is one too many. Blanks around
// a number are ignored, reading stops at the first other character ("1x" gives 1), and text
// without a leading number gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, ShelfNumberTypedTest,
                         ::testing::Values(TypedCase{"100", 100}, TypedCase{" 7 ", 7}, TypedCase{"400", 400},
                                           TypedCase{"0", 0}, TypedCase{"-3", -3}, TypedCase{"", 0},
                                           TypedCase{"1x", 1}, TypedCase{"x1", 0}, TypedCase{"32767", 32767},
                                           TypedCase{"32768", -99999}, TypedCase{"99999999999", -99999},
                                           TypedCase{"-32768", -32768}));

class ShelfScanPoll : public ::testing::Test {
protected:
    void SetUp() override {
        testing::InstallVolumeTexts();
        SetTextBankOffsetForTests(0);
        ResetTraceForTests();
        ASSERT_TRUE(server.opened);
    }
    testing::AuroraInProcess server;
    testing::ScriptedUi ui;
    // Handed to every poll of a test; it carries the shelves whose errors were already shown from
    // one poll to the next.
    std::set<int> reported;
};

TEST_F(ShelfScanPoll, FourHundredShelvesAreAskedInThreeBatchesAndTheScanEnds) {
    ASSERT_EQ(NetMgtScanShelves(1, 2, 1, 400), 0);
    // Taken after the scan was started, so that only the requests of the poll itself are counted.
    const auto writesBefore = server.channel.Writes();
    ScanProgress p = PollShelfScan(1, 2, {1, 400}, reported);
    EXPECT_EQ(server.channel.Writes() - writesBefore, 3);
    EXPECT_EQ(p.percent, 0);
    EXPECT_FALSE(p.close);
    // The simulated scan does one shelf a second: 200 of 400 shelves are 50 percent.
    server.clock.Advance(200 * 1000);
    p = PollShelfScan(1, 2, {1, 400}, reported);
    EXPECT_EQ(p.percent, 50);
    server.clock.Advance(200 * 1000);
    // Only the poll that finds the scan finished opens a box, so no answer is needed before this.
    ui.QueueAnswer(kAnswerOk);
    p = PollShelfScan(1, 2, {1, 400}, reported);
    EXPECT_EQ(p.percent, 100);
    EXPECT_TRUE(p.close);
    // PHOTOS, PATENTS and BACKUP7.
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Found 3 discs loaded on scanned shelves.");
    EXPECT_EQ(ui.Boxes()[0].title, "Scan completed");
    EXPECT_EQ(ui.Boxes()[0].style, kStyleInformation);
}

TEST_F(ShelfScanPoll, AShelfErrorIsReportedOnceAndCountsAsDone) {
    ASSERT_EQ(NetMgtScanShelves(1, 1, 8, 10), 0);  // shelf 9 fails with 33 in the scenario
    server.clock.Advance(2000);
    ui.QueueAnswer(kAnswerOk);
    ScanProgress p = PollShelfScan(1, 1, {8, 10}, reported);
    // Two seconds cover shelves 8 and 9. The failed shelf counts too, so 2 of 3 are done, and
    // 66.67 is cut to 66.
    EXPECT_EQ(p.percent, 66);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text,
              "The server reported an error while scanning shelf 9 on the jukebox.\n"
              "Error code: 33");
    // Half a second is too short for shelf 10 to finish. A full one would end the scan and bring
    // up the completion box, which would spoil the count below.
    server.clock.Advance(500);
    PollShelfScan(1, 1, {8, 10}, reported);
    EXPECT_EQ(ui.Boxes().size(), 1u);  // not again at the next poll
}

TEST_F(ShelfScanPoll, AControllerErrorClosesTheProgress) {
    struct Case { std::uint32_t code; const char* text; } cases[] = {
        {13, "The picker could not grip the disc."},
        {2, "The jukebox is not known to the server."},
        {250, "Error code: 250"},  // no description: the code itself
    };
    for (const auto& c : cases) {
        ASSERT_EQ(NetMgtScanShelves(1, 1, 1, 20), 0);
        // Three seconds into 20 shelves the scan is still running and has not come to shelf 9, so
        // the closing and the box can only come from the controller error.
        server.clock.Advance(3000);
        ASSERT_TRUE(server.aurora->SetScanControllerError(1, c.code));
        ui.QueueAnswer(kAnswerOk);
        // Boxes pile up over the passes of the loop, so each pass compares with the count it
        // started from.
        const std::size_t before = ui.Boxes().size();
        ScanProgress p = PollShelfScan(1, 1, {1, 20}, reported);
        EXPECT_TRUE(p.close);
        ASSERT_EQ(ui.Boxes().size(), before + 1);
        EXPECT_EQ(ui.Boxes().back().text,
                  std::string("The server reported that an error has occured on the jukebox:\n") + c.text);
        EXPECT_EQ(ui.Boxes().back().style, kStyleExclamation);
    }
}

TEST(ControllerErrors, EveryCodeHasAText) {
    testing::InstallVolumeTexts();
    // Both text banks are checked, since a description could be present in one language and
    // lacking in the other.
    for (int bank : {0, kJapaneseBankOffset}) {
        SetTextBankOffsetForTests(bank);
        for (int code = 1; code <= 22; ++code) {
            const std::string text = ControllerErrorText(code);
            EXPECT_FALSE(text.empty());
            // The fallback for an unknown code prints the number itself, as 250 does above, so
            // finding the code in the text means that its description is lacking.
            EXPECT_EQ(text.find(std::to_string(code)), std::string::npos) << "code " << code << ": " << text;
        }
    }
    // The bank offset outlives this test, and others compare English texts.
    SetTextBankOffsetForTests(0);
}

}  // namespace
}  // namespace nimbrel::console
