// Drive list, the progress shown and refused starts.
#include <gtest/gtest.h>

#include "common/texts.h"
#include "console/volumes/mirrorplex_logic.h"
#include "tests/console_volumes/volume_texts.h"

namespace nimbrel::console {
namespace {

TEST(MirrorplexLogic, DriveLettersFollowTheMaskLowestFirst) {
    using V = std::vector<std::string>;
    // The alias keeps the expected lists short. A list with a comma needs the extra parentheses,
    // or the macro would take it for two arguments.
    EXPECT_EQ(DriveLettersFromMask(0), V{});
    // Bit 0 is A:, so 0x10 (bit 4) is E: and 0x20 (bit 5) is F:.
    EXPECT_EQ(DriveLettersFromMask(0x10 | 0x20), (V{"E:", "F:"}));
    EXPECT_EQ(DriveLettersFromMask(1), V{"A:"});
    EXPECT_EQ(DriveLettersFromMask(0xFFFFFFFF).size(), 26u);  // bits beyond Z are no drives
    EXPECT_EQ(DriveLettersFromMask(0xFFFFFFFF).back(), "Z:");
}

TEST(MirrorplexLogic, ProgressOnTheBar) {
    // Values outside 0 to 100 are clamped: -1 gives 0, 120 gives 100, and so does 32767, the
    // largest value the 16-bit input can hold.
    struct P { std::int16_t in; int bar; } bars[] = {{-1, 0}, {0, 0}, {57, 57}, {100, 100}, {120, 100}, {32767, 100}};
    for (auto p : bars) EXPECT_EQ(ProgressBarValue(p.in), p.bar) << p.in;
}

TEST(MirrorplexLogic, TimerIntervalWhileACopyRuns) {
    // The first argument is in seconds and the result in milliseconds. 30 is still taken, while 40
    // and 0 fall back to the second argument.
    EXPECT_EQ(MirrorTimerIntervalMs(5, 1000), 5000);
    EXPECT_EQ(MirrorTimerIntervalMs(30, 1000), 30000);
    EXPECT_EQ(MirrorTimerIntervalMs(40, 1000), 1000);  // started from the console
    EXPECT_EQ(MirrorTimerIntervalMs(40, 5000), 5000);  // picked up from the list
    EXPECT_EQ(MirrorTimerIntervalMs(0, 1000), 1000);   // never a stopped timer
}

TEST(MirrorplexLogic, RefusedStartTexts) {
    testing::InstallVolumeTexts();
    SetTextBankOffsetForTests(0);
    EXPECT_EQ(MirrorStartFailureText(1), LoadText(1606));
    EXPECT_NE(MirrorStartFailureText(39).find("Not enough free disk space"), std::string::npos);
    EXPECT_EQ(MirrorStartFailureText(135), "Volume already Mirrorplexed.");
    EXPECT_EQ(MirrorStartFailureText(183), "Volume already exists.");
    // A code without a text of its own falls back to a general message that carries the number.
    EXPECT_EQ(MirrorStartFailureText(255), "Error 255 occured while trying to Mirrorplex volume.");
}

}  // namespace
}  // namespace nimbrel::console
