/*
 * Pins wire conversion to the code page of the active text bank, and the counting and cutting of
 * UTF-8 text to whole characters instead of bytes.
 */
#include "common/codepage.h"

#include <gtest/gtest.h>

#include "common/texts.h"

namespace nimbrel {
namespace {

TEST(CodePageTest, WireCodePageFollowsTheBank) {
    SetTextBankOffsetForTests(0);
    EXPECT_EQ(WireCodePage(), "CP1252");
    EXPECT_EQ(ToWireBytes("\xE2\x82\xAC"), "\x80");  // euro sign
    EXPECT_EQ(ToWireBytes("日"), "?");              // not in the Western code page
    SetTextBankOffsetForTests(kJapaneseBankOffset);
    EXPECT_EQ(WireCodePage(), "CP932");
    // In CP932 the A stays one byte and 日 becomes 93 FA.
    EXPECT_EQ(ToWireBytes("A日"), "A\x93\xFA");
    SetTextBankOffsetForTests(0);
}

TEST(CodePageTest, Utf8CountsCharacters) {
    EXPECT_EQ(Utf8Length("abc"), 3u);
    EXPECT_EQ(Utf8Length("日本語"), 3u);
    EXPECT_EQ(Utf8Left("日本語", 2), "日本");
    EXPECT_EQ(Utf8Left("ab", 5), "ab");
}

}  // namespace
}  // namespace nimbrel
