/*
 * Checks text lookup by number, placeholder replacement, the choice of language bank and the
 * up-time wording. Each test starts with a freshly installed table and bank offset 0, because both
 * are state shared by the whole process. A lookup adds the offset to the number, so tests switch
 * language by changing the offset alone.
 */
#include "common/texts.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace nimbrel {
namespace {

// The Japanese form of a text sits 4096 above its English number. Number 900 has no such partner,
// which the test of the missing Japanese text relies on.
const TextEntry kTable[] = {
#include "common/texts_shared.inc"
    {1602, "Disconnect user |1 ?"},
    {1602 + 4096, "ユーザ |1 を切断しますか?"},
    {900, "|1 and |2 and |1"},
};

class TextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearTextTablesForTests();
        InstallTextTable(kTable);
        SetTextBankOffsetForTests(0);
    }
    void TearDown() override { SetTextBankOffsetForTests(0); }
};

TEST_F(TextsTest, PlaceholdersReplacedEverywhereAndNeverRescanned) {
    EXPECT_EQ(LoadText(1602, {{"|1", "JOHN"}}), "Disconnect user JOHN ?");
    EXPECT_EQ(LoadText(900, {{"|1", "a"}, {"|2", "b"}}), "a and b and a");
    // A value holding its own placeholder, or the next one, is inserted as is.
    EXPECT_EQ(LoadText(900, {{"|1", "|1|2"}}), "|1|2 and |2 and |1|2");
    EXPECT_EQ(LoadText(1602), "Disconnect user |1 ?");
    EXPECT_EQ(LoadText(263), "");  // not defined
}

TEST_F(TextsTest, JapaneseBankAndSharedTextsKeepTheirBlanks) {
    EXPECT_EQ(LoadText(272), "1 Day   ");
    SetTextBankOffsetForTests(kJapaneseBankOffset);
    EXPECT_EQ(LoadText(1602, {{"|1", "ABC"}}), "ユーザ ABC を切断しますか?");
    EXPECT_EQ(LoadText(257), "キャンセル");
    EXPECT_EQ(LoadText(900), "");  // no Japanese text: empty, so the design caption stays
}

TEST_F(TextsTest, BankChosenFromLocale) {
    // An empty LC_ALL counts as not set and leaves the choice to LANG; a filled one wins over it.
    // Plain ja without a country gives 0x11, which does not select the Japanese bank.
    struct Case {
        const char* lcAll;
        const char* lang;
        int id;
        int offset;
    } cases[] = {
        {"", "ja_JP.UTF-8", 1041, 4096}, {"", "en_US.UTF-8", 1033, 0}, {"", "en_GB.UTF-8", 2057, 0},
        {"", "ja", 0x11, 0},             {"ja_JP.eucJP", "en_US", 1041, 4096}, {"", "C", 1033, 0},
    };
    for (const auto& c : cases) {
        ::setenv("LC_ALL", c.lcAll, 1);
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANG", c.lang, 1);
        // Clears the offset of the previous round, so a 4096 from there cannot be mistaken for
        // this round's choice.
        SetTextBankOffsetForTests(0);
        EXPECT_EQ(GetUserDefaultLangID(), c.id) << c.lcAll << "/" << c.lang;
        SelectTextBank();
        EXPECT_EQ(TextBankOffset(), c.offset) << c.lcAll << "/" << c.lang;
    }
    ::unsetenv("LC_ALL");
}

TEST_F(TextsTest, UpTime) {
    // 90061000 ms is 86400000 + 3600000 + 60000 + 1000: one day, one hour, one minute, with the
    // last second dropped. Leading zero units are left out, but hours after days and the minutes
    // stay even at zero; a negative time counts as zero.
    struct Case {
        std::int32_t ms;
        const char* text;
    } cases[] = {
        {90061000, "1 Day   1 Hour   1 Minute"},
        {7200000, "2 Hours   0 Minutes"},
        {172800000, "2 Days   0 Hours   0 Minutes"},
        {59999, "0 Minutes"},
        {-5000, "0 Minutes"},
        {3 * 86400000 + 5 * 3600000 + 42 * 60000, "3 Days   5 Hours   42 Minutes"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatUpTime(c.ms), c.text) << c.ms;
    SetTextBankOffsetForTests(kJapaneseBankOffset);
    EXPECT_EQ(FormatUpTime(90061000), "1 日   1 時間   1 分");
}

}  // namespace
}  // namespace nimbrel
