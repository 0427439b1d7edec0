/*
 * Checks conversion between UTF-8 and the two wire code pages, first against fixed bytes and then
 * against ConvertWithIconv as the reference. ToCodePage and FromCodePage are given the code page
 * by name, while ToWireBytes and FromWireBytes take it from the current text bank. That bank is
 * shared state, so each test that sets it puts it back to 0 before it ends.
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
    EXPECT_EQ(ToWireBytes("A日"), "A\x93\xFA");
    SetTextBankOffsetForTests(0);
}

TEST(CodePageTest, Utf8CountsCharacters) {
    EXPECT_EQ(Utf8Length("abc"), 3u);
    // Three characters in nine bytes; the cut to two below must therefore keep six bytes and not
    // split a character.
    EXPECT_EQ(Utf8Length("日本語"), 3u);
    EXPECT_EQ(Utf8Left("日本語", 2), "日本");
    EXPECT_EQ(Utf8Left("ab", 5), "ab");
}

// Plain ASCII skips iconv; whatever it skips must come out as iconv gives it.
class CodePageAsIconvTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CodePageAsIconvTest, EveryByteBelow0x80BothWays) {
    const std::string codePage = GetParam();
    std::string all;
    // Starts at 0, so the NUL byte is converted too. The joined string then checks all 128 bytes
    // in a single call.
    for (int b = 0; b < 0x80; ++b) {
        const std::string one(1, static_cast<char>(b));
        all += one;
        EXPECT_EQ(FromCodePage(one, codePage), ConvertWithIconv(one, "UTF-8", codePage)) << "byte " << b;
        EXPECT_EQ(ToCodePage(one, codePage), ConvertWithIconv(one, codePage, "UTF-8")) << "byte " << b;
    }
    EXPECT_EQ(FromCodePage(all, codePage), ConvertWithIconv(all, "UTF-8", codePage));
    EXPECT_EQ(ToCodePage(all, codePage), ConvertWithIconv(all, codePage, "UTF-8"));
}

TEST_P(CodePageAsIconvTest, MixedTextBothWays) {
    // The explicit lengths, here and in the wire list, keep embedded NULs that a plain literal
    // would lose: "NAME" and two NULs make 6.
    const std::string codePage = GetParam();
    // UTF-8 texts, and wire bytes of both code pages (a lone lead byte among them).
    const std::string texts[] = {"JSMITH",     "C:\\HOME\\~JS", "Caf\xC3\xA9 \xE2\x82\xAC5", "\xC2\xA5\xE2\x80\xBE~\\",
                                 "A\xE6\x97\xA5B", std::string("NAME\0\0", 6), "\xEF\xBD\xB1X"};
    const std::string wire[] = {"ADMIN\x80",  "A\x93\xFA\\~", "\xE9t\xE9", "\x81", "\xB1\x5C\x7E",
                                std::string("U\0\xA5", 3)};
    for (const auto& t : texts)
        EXPECT_EQ(ToCodePage(t, codePage), ConvertWithIconv(t, codePage, "UTF-8")) << t;
    for (const auto& w : wire)
        EXPECT_EQ(FromCodePage(w, codePage), ConvertWithIconv(w, "UTF-8", codePage)) << w;
}

TEST_P(CodePageAsIconvTest, WireTextOfTheBankAsIconv) {
    const std::string codePage = GetParam();
    // The wire functions have no code page argument, so the bank has to be matched to the
    // parameter first.
    SetTextBankOffsetForTests(codePage == "CP932" ? kJapaneseBankOffset : 0);
    const std::string ascii = "SUPERVISOR\\~";
    EXPECT_EQ(ToWireBytes(ascii), ConvertWithIconv(ascii, codePage, "UTF-8"));
    // The closing 0 is part of the input: both sides receive all eight bytes.
    const std::uint8_t bytes[] = {'G', 'U', 'E', 'S', 'T', 0x5C, 0x7E, 0};
    EXPECT_EQ(FromWireBytes(bytes),
              ConvertWithIconv(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes), "UTF-8", codePage));
    SetTextBankOffsetForTests(0);
}

INSTANTIATE_TEST_SUITE_P(BothCodePages, CodePageAsIconvTest, ::testing::Values("CP1252", "CP932"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace nimbrel
