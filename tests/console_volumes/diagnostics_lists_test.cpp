// The shelf and drive lists of the diagnostics window.
#include <gtest/gtest.h>

#include "console/volumes/diagnostics_lists.h"

namespace nimbrel::console {
namespace {

// The rows' kinds and numbers decide, whatever words the bank gives them.
TEST(DiagnosticsLists, ShelvesOfThisJukeboxOnly) {
    const std::vector<VolumeRowState> rows = {
        {"ARCHIVE1:", VolumeKind::OnShelf, 1, 1},
        {"TENTH:", VolumeKind::OnShelf, 10, 4},
        {"REFLIB:", VolumeKind::Master, -1, 0},
        {"LATE:", VolumeKind::OnShelf, 1, 27},
        {"COPYING:", VolumeKind::Copying, 1, 5},  // a disc of jukebox 1 being copied
        {"HELD:", VolumeKind::Held, 1, 6},
        {"BROKEN:", VolumeKind::OnShelf, 1, 0},
        {"UNKNOWN:", std::nullopt, 1, 7},
    };
    const auto one = ShelfItems(rows, 1);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].text, "1)  ARCHIVE1:");
    EXPECT_EQ(one[0].number, 1);
    EXPECT_EQ(one[1].text, "27)  LATE:");
    EXPECT_EQ(one[1].number, 27);
    const auto ten = ShelfItems(rows, 10);
    ASSERT_EQ(ten.size(), 1u);
    EXPECT_EQ(ten[0].number, 4);
    EXPECT_TRUE(ShelfItems(rows, 2).empty());
}

TEST(DiagnosticsLists, DrivesFromTheRecord) {
    JukeboxRecord r;
    r.DriveCount = 3;
    // The three tables run in parallel and give board, id and lun. Index 2 holds 1, 2 and 1, which
    // becomes drive 3 on board 1, id 2, lun 1.
    r.DriveTableA = {0, 0, 1};
    r.DriveTableB = {6, 7, 2};
    r.DriveTableC = {0, 0, 1};
    const auto items = DriveItems(r);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "Drive (1)  on SCSI board 0, id 6, lun 0");
    EXPECT_EQ(items[2].text, "Drive (3)  on SCSI board 1, id 2, lun 1");
    EXPECT_EQ(items[2].number, 3);
    r.DriveCount = 40;  // a count the tables cannot describe
    // The count is cut to the slots of the tables, and a negative one gives an empty list.
    EXPECT_EQ(DriveItems(r).size(), kJukeboxDriveSlots);
    r.DriveCount = -2;
    EXPECT_TRUE(DriveItems(r).empty());
}

TEST(DiagnosticsLists, RefusedSwapTestTexts) {
    EXPECT_EQ(SwapStartFailureText(-1), "The jukebox reported an error.");
    EXPECT_EQ(SwapStartFailureText(-2), "The jukebox reported an error while trying to mount a disc.");
    EXPECT_NE(SwapStartFailureText(-3).find("only user connected"), std::string::npos);
    // A code without a text of its own falls back to a general sentence.
    EXPECT_EQ(SwapStartFailureText(9), "The server could not start the test.");
}

// The bank may put the numbers in another order; each lands where its
// placeholder stands, and the number the item carries stays the drive's.
TEST(DiagnosticsLists, DriveItemsInTheWordsGiven) {
    JukeboxRecord r;
    r.DriveCount = 2;
    r.DriveTableA = {0, 12};
    r.DriveTableB = {6, 3};
    r.DriveTableC = {0, 1};
    const auto items = DriveItems(r, "|4/|3/|2 #|1 (|1)");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "0/6/0 #1 (1)");
    EXPECT_EQ(items[1].text, "1/3/12 #2 (2)");
    EXPECT_EQ(items[1].number, 2);
}

// Each status picks its own reason from the words given, and the English
// words are those nimbrel prints.
struct RefusalCase {
    std::int32_t status;
    std::string english;
    std::string given;
};
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << "status " << c.status; }
class SwapRefusal : public ::testing::TestWithParam<RefusalCase> {};
TEST_P(SwapRefusal, ReasonByStatus) {
    const SwapTestRefusalWords words{"T", "jukebox", "mount", "users", "other"};
    EXPECT_EQ(SwapStartFailureText(GetParam().status, words), GetParam().given);
    EXPECT_EQ(SwapTestRefusal(GetParam().status), GetParam().english);
}
INSTANTIATE_TEST_SUITE_P(
    Statuses, SwapRefusal,
    ::testing::Values(RefusalCase{-1, "The jukebox reported an error.", "jukebox"},
                      RefusalCase{-2, "The jukebox reported an error while trying to mount a disc.", "mount"},
                      RefusalCase{-3,
                                  "There are users connected to the server. Please make sure you are the only user "
                                  "connected to the server and retry the operation.",
                                  "users"},
                      RefusalCase{-4, "The server could not start the test.", "other"},
                      RefusalCase{1, "The server could not start the test.", "other"},
                      RefusalCase{66, "The server could not start the test.", "other"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        return info.param.status < 0 ? "minus" + std::to_string(-info.param.status)
                                     : "status" + std::to_string(info.param.status);
    });

}  // namespace
}  // namespace nimbrel::console
