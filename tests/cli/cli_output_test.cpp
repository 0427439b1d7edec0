// The command's tables and "key: value" blocks in each style, sizes and plurals,
// sizes in JSON.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/output.h"

namespace nimbrel::cli {
namespace {

struct StyleCase {
    const char* name;
    TableStyle style;
    const char* table;  // the sample table printed
    const char* pairs;  // the sample pairs printed
};

// The samples hold a cell with a line break and an empty last cell. The aligned styles put "by
// MARY" under its own column and leave no blanks after X; the tsv styles join the two lines with a
// blank and keep the tab after X.
const Table kSample{{"NAME", "STATUS"}, {{"SYS", "ready"}, {"REFLIB", "in use\nby MARY"}, {"X", ""}}};
const std::vector<std::pair<std::string, std::string>> kPairs{{"Server", "AURORA"},
                                                             {"Status", "All volumes mounted\nDrive E: ready"}};

// By the strings expected here and in the size test below, the three flags turn on tabs, the
// header line and human sizes. The empty braces are the defaults, which print headers; pairs look
// the same with and without headers.
const StyleCase kStyles[] = {
    {"aligned",
     {},
     "NAME    STATUS\nSYS     ready\nREFLIB  in use\n        by MARY\nX\n",
     "Server:  AURORA\nStatus:  All volumes mounted\n         Drive E: ready\n"},
    {"aligned_without_headers",
     {false, false, false},
     "SYS     ready\nREFLIB  in use\n        by MARY\nX\n",
     "Server:  AURORA\nStatus:  All volumes mounted\n         Drive E: ready\n"},
    {"tsv",
     {true, true, false},
     "NAME\tSTATUS\nSYS\tready\nREFLIB\tin use by MARY\nX\t\n",
     "Server\tAURORA\nStatus\tAll volumes mounted Drive E: ready\n"},
    {"tsv_without_headers",
     {true, false, false},
     "SYS\tready\nREFLIB\tin use by MARY\nX\t\n",
     "Server\tAURORA\nStatus\tAll volumes mounted Drive E: ready\n"},
};

class Styles : public ::testing::TestWithParam<StyleCase> {
protected:
    // The style outlasts the test that set it, so the defaults are put back for tests that run
    // later in the same process.
    void TearDown() override { SetTableStyle({}); }
};

TEST_P(Styles, TablesAndPairs) {
    SetTableStyle(GetParam().style);
    std::ostringstream table, pairs;
    kSample.Print(table);
    PrintPairs(pairs, kPairs);
    EXPECT_EQ(table.str(), GetParam().table);
    EXPECT_EQ(pairs.str(), GetParam().pairs);
}

INSTANTIATE_TEST_SUITE_P(Cli, Styles, ::testing::ValuesIn(kStyles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliOutput, SizesExactUnlessHumanAndPlurals) {
    const std::pair<std::uint64_t, const char*> exact[] = {{1, "1 byte"}, {1536, "1536 bytes"}};
    // Below 1024 the bytes stay whole. 1536 / 1024 is 1.5, 4294967295 is one byte short of 4 GiB
    // and rounds up to 4.0, and 16384000000 / 2^30 is about 15.26, shown as 15.3.
    const std::pair<std::uint64_t, const char*> human[] = {{1, "1 byte"},           {1023, "1023 bytes"},
                                                           {1536, "1.5 KiB"},        {4294967295u, "4.0 GiB"},
                                                           {50ull << 20, "50.0 MiB"}, {16384000000ull, "15.3 GiB"}};
    for (const auto& [bytes, text] : exact) EXPECT_EQ(SizeText(bytes), text);
    SetTableStyle({false, true, true});
    for (const auto& [bytes, text] : human) EXPECT_EQ(SizeText(bytes), text);
    SetTableStyle({});
    EXPECT_EQ(Counted(1, "disc"), "1 disc");
    EXPECT_EQ(Counted(0, "disc"), "0 discs");
    EXPECT_EQ(Counted(2, "shelf", "shelves"), "2 shelves");
}

// Sizes go into JSON whole, past 32 and past 64 bits alike.
TEST(CliOutput, JsonSizesAreExactIntegers) {
    const ByteCount one = 1;
    // 1 << 64 is one more than a 64-bit integer can hold, so a size narrowed on its way into the
    // document would come out with other digits.
    const std::pair<ByteCount, const char*> cases[] = {
        {16384000000u, "16384000000"}, {one << 64, "18446744073709551616"}, {0, "0"}};
    for (const auto& [bytes, digits] : cases) {
        Json doc = Json::Object();
        doc.Set("totalBytes", bytes);
        EXPECT_EQ(doc.Dump(), std::string("{\n  \"totalBytes\": ") + digits + "\n}\n");
    }
}

}  // namespace
}  // namespace nimbrel::cli
