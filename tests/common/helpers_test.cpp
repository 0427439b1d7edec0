/*
 * Checks the shared helpers on small worked cases: the busy state, fixed-width byte fields, cuts
 * at a zero byte, sorting, network settings and the status line. Where a helper talks to the user
 * interface, a ScriptedUi is made first and then asked what reached it. The text bank and the
 * environment variable outlive a single test, so the tests that change them put them back at their
 * end.
 */
#include "common/helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/texts.h"
#include "common/trace.h"
#include "tests/common/temp_dir.h"
#include "tests/support/scripted_ui.h"

namespace nimbrel {
namespace {

TEST(BusyTest, NestedEnterNeedsOneLeaveAndStrayLeaveDoesNothing) {
    testing::ScriptedUi ui;
    LeaveBusy();
    EXPECT_EQ(ui.BusyChanges(), 0);
    EnterBusy();
    EnterBusy();
    EXPECT_TRUE(ui.Busy());
    // The interface is told only of real changes: one on the first enter and one on the first
    // leave, which gives 2 at the end.
    EXPECT_EQ(ui.BusyChanges(), 1);
    LeaveBusy();
    EXPECT_FALSE(ui.Busy());
    EXPECT_FALSE(BusyFlag());
    LeaveBusy();
    EXPECT_EQ(ui.BusyChanges(), 2);
}

TEST(ByteFieldTest, TextToBytesPadsAndCuts) {
    SetTextBankOffsetForTests(0);
    struct Case {
        std::string text;
        std::size_t width;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"", 4, {0, 0, 0, 0}},
        {"AB", 4, {'A', 'B', 0, 0}},
        {"ABCDEF", 4, {'A', 'B', 'C', 'D'}},
        {"caf\xC3\xA9", 5, {'c', 'a', 'f', 0xE9, 0}},  // é in the Western code page
    };
    for (const auto& c : cases) {
        // The 0xAA filling shows whether the padding is really written; a skipped byte would fail
        // the comparison.
        std::vector<std::uint8_t> field(c.width, 0xAA);
        TextToBytes(field, c.text);
        EXPECT_EQ(field, c.bytes) << c.text;
    }
    std::vector<std::uint8_t> big(48, 0xAA);
    TextToBytes(big, std::string(50, 'N'));
    // A text as wide as the field or wider leaves no closing zero.
    EXPECT_EQ(big, std::vector<std::uint8_t>(48, 'N'));
}

TEST(ByteFieldTest, JapaneseFieldsUseShiftJisAndNeverSplitACharacter) {
    SetTextBankOffsetForTests(kJapaneseBankOffset);
    std::vector<std::uint8_t> field(3, 0xAA);
    TextToBytes(field, "日本");  // two double-byte characters: only the first fits
    // 日 takes two of the three bytes; the first half of 本, 0x96, must not fill the third.
    EXPECT_EQ(field, (std::vector<std::uint8_t>{0x93, 0xFA, 0}));
    std::vector<std::uint8_t> wire{0x93, 0xFA, 0x96, 0x7B, 0, 'x'};
    // The length of 8 is three UTF-8 bytes for each character, the zero and the x: the conversion
    // goes on past a zero.
    EXPECT_EQ(BytesToText(wire), std::string("日本\0x", 8));
    SetTextBankOffsetForTests(0);
}

TEST(ByteFieldTest, ZeroCuts) {
    using std::string;
    EXPECT_EQ(TextBeforeZero(string("AB\0CD", 5)), "AB");
    // Without a zero the result is empty, not the whole text.
    EXPECT_EQ(TextBeforeZero("ABCD"), "");
    EXPECT_EQ(TextBeforeZero(string("\0AB", 3)), "");
    EXPECT_EQ(TextThroughZero(string("AB\0CD", 5)), string("AB\0", 3));
    EXPECT_EQ(TextThroughZero("ABCD"), "");
}

TEST(SortTest, SortNamesAscendingWithEmptyFirst) {
    std::vector<std::string> names{"B", "A", "B", "C", "", "Z"};
    SortNames(names, 5);
    EXPECT_EQ(names, (std::vector<std::string>{"", "A", "B", "B", "C", "Z"}));
    std::vector<std::string> none{"B", "A"};
    SortNames(none, 0);
    EXPECT_EQ(none, (std::vector<std::string>{"B", "A"}));
}

TEST(SortTest, IdsFollowTheirNamesEqualNamesInSelectionOrder) {
    std::vector<std::string> names{"GUEST", "ADMIN", "GUEST", "BOB"};
    std::vector<std::int32_t> ids{1, 2, 3, 4};
    SortNamesWithIds(names, ids, 4);
    EXPECT_EQ(names, (std::vector<std::string>{"ADMIN", "BOB", "GUEST", "GUEST"}));
    // The first of equal names is picked first and so takes the later place.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{2, 4, 3, 1}));
}

TEST(PlatformTest, PrimaryNetworkFromTheProviderSetting) {
    testing::TempDir dir;
    ::setenv("NIMBREL_CONFIG_DIR", dir.Path().c_str(), 1);
    EXPECT_EQ(GetPlatformId(), 2);
    EXPECT_EQ(GetPrimaryNetwork(true), 1);  // nothing configured
    dir.Write("mavren.ini", "[Network]\nPrimaryProvider=NetWare Services,MICROSOFT Windows Network\n");
    // The Windows entry counts even in second place, and the earlier answer of 1 was not kept.
    EXPECT_EQ(GetPrimaryNetwork(true), 2);
    dir.Write("mavren.ini", "[Network]\nPrimaryProvider=NetWare Services\n");
    EXPECT_EQ(GetPrimaryNetwork(false), 1);
    ::unsetenv("NIMBREL_CONFIG_DIR");
}

TEST(StatusTest, ShowStatusReachesTheInterface) {
    testing::ScriptedUi ui;
    ShowStatus("Searching");
    ASSERT_EQ(ui.StatusLines().size(), 1u);
    EXPECT_EQ(ui.StatusLines()[0], "Searching");
}

}  // namespace
}  // namespace nimbrel
